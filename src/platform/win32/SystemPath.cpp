#include "platform/Paths.h"

#include "platform/win32/Utf16.h"

namespace tavelin {

std::optional<std::filesystem::path> SystemPath(std::string_view programPath) {
    const std::optional<std::wstring> text = win32::SystemPathText(programPath);
    if (!text)
        return std::nullopt;
    return std::filesystem::path(*text);
}

} // namespace tavelin
