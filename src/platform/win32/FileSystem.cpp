#include "platform/FileSystem.h"

#include "platform/win32/Utf16.h"

#include <optional>
#include <windows.h>

namespace tavelin {

namespace {

std::optional<DWORD> attributeWord(std::string_view path) {
    const std::optional<std::wstring> text = win32::SystemPathText(path);
    if (!text)
        return std::nullopt;
    const DWORD word = GetFileAttributesW(text->c_str());
    if (word == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return word;
}

} // namespace

bool IsExistingDirectory(std::string_view path) {
    const std::optional<DWORD> word = attributeWord(path);
    return word && (*word & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFile(std::string_view path) {
    const std::optional<DWORD> word = attributeWord(path);
    return word && !(*word & FILE_ATTRIBUTE_DIRECTORY);
}

SystemStatus SetFileAttributeWord(std::string_view path, std::uint32_t attributes) {
    const std::optional<std::wstring> text = win32::SystemPathText(path);
    if (!text)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    if (!SetFileAttributesW(text->c_str(), attributes))
        return SystemStatus::Failure(GetLastError());
    return {};
}

} // namespace tavelin
