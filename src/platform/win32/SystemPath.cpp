#include "platform/Paths.h"

#include "platform/win32/Utf16.h"

#include <string>

namespace tavelin {

// Apart from the rest of Paths.cpp: the program does not call it, and linking
// it would bring std::filesystem's share of the runtime into Tavelin.exe.
std::optional<std::filesystem::path> SystemPath(std::string_view programPath) {
    const std::optional<std::wstring> text = win32::SystemPathText(programPath);
    if (!text)
        return std::nullopt;
    return std::filesystem::path(*text);
}


} // namespace tavelin
