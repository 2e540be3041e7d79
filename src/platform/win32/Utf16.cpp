#include "platform/win32/Utf16.h"

#include <climits>
#include <windows.h>

namespace tavelin::win32 {

// Counts the UTF-16 units first, then converts into a string of that size. Empty text, text over
// INT_MAX bytes, or a failed count gives an empty string.
std::wstring Utf16FromUtf8(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength);
    return wide;
}

std::string Utf8FromUtf16(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), narrowLength, nullptr,
                        nullptr);
    return narrow;
}

namespace {

// When the buffer is short, GetFullPathNameW answers the size it needs, terminator included; the
// buffer grows to that size and the call repeats. Zero means failure and is answered as empty.
std::wstring fullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

} // namespace

std::optional<std::wstring> SystemPathText(std::string_view programPath) {
    if (programPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    return SystemPathText(Utf16FromUtf8(programPath));
}

std::wstring SystemPathText(std::wstring path) {
    if (path.empty())
        return path;
    const std::wstring full = fullPath(path);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    if (full.size() > 2 && full.starts_with(L"\\\\") && full[2] != L'?' && full[2] != L'.')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return path;
}

} // namespace tavelin::win32
