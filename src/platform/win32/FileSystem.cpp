/*
 * Reads and sets a path's attribute word, after turning the program's path text into the system's
 * wide form. Text that cannot be turned fails as ERROR_INVALID_NAME.
 */
#include "platform/FileSystem.h"

#include "platform/win32/Utf16.h"

#include <optional>
#include <windows.h>

namespace tavelin {

SystemResult<std::uint32_t> FileAttributeWord(std::string_view path) {
    const std::optional<std::wstring> text = win32::SystemPathText(path);
    if (!text)
        return SystemStatus::Failure(ERROR_INVALID_NAME);
    const DWORD word = GetFileAttributesW(text->c_str());
    // INVALID_FILE_ATTRIBUTES is the only sign of failure; the reason comes from GetLastError.
    if (word == INVALID_FILE_ATTRIBUTES)
        return SystemStatus::Failure(GetLastError());
    return std::uint32_t{word};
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
