/*
 * Turns a path into the "\\?\" form. Text already in that form passes unchanged; any other text is
 * first made full by GetFullPathNameW. A full result that names a device is refused, and one with
 * a UNC root gets "UNC\" after the prefix.
 */
#include "platform/win32/ExtendedPath.h"

#include "platform/win32/Utf16.h"

#include <windows.h>

namespace tavelin::win32 {

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";

} // namespace

std::optional<std::wstring> ExtendedPath(std::wstring_view path) {
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos)
        return std::nullopt;
    if (path.starts_with(kExtendedPrefix))
        return std::wstring(path);
    const std::wstring given(path);
    std::wstring full(MAX_PATH, L'\0');
    // When the buffer is too short, GetFullPathNameW returns the size it needs, counting the
    // terminator. The resize then makes room, and the retry returns a length below the size, which
    // ends the loop.
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.starts_with(kExtendedPrefix))
        return full;
    // "\\.\" names devices, never a file the program lists.
    if (full.starts_with(L"\\\\.\\"))
        return std::nullopt;
    if (full.starts_with(kUncPrefix))
        return std::wstring(kExtendedPrefix) + L"UNC\\" + full.substr(kUncPrefix.size());
    return std::wstring(kExtendedPrefix) + full;
}

std::optional<std::wstring> ExtendedPathOf(std::string_view programPath) {
    const std::optional<std::wstring> text = SystemPathText(programPath);
    if (!text)
        return std::nullopt;
    return ExtendedPath(*text);
}

} // namespace tavelin::win32
