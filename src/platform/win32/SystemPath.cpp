#include "platform/Paths.h"

#include "platform/win32/Utf16.h"

#include <string>

namespace tavelin {

// The path as given. Only the tests call it, with short paths; it is apart
// from the rest of Paths.cpp so that Tavelin.exe does not link it, which
// would bring std::filesystem's share of the runtime along.
std::optional<std::filesystem::path> SystemPath(std::string_view programPath) {
    if (programPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::filesystem::path(win32::Utf16FromUtf8(programPath));
}

} // namespace tavelin
