/*
 * Checks a typed path before a run. DriveSpecOf pulls out its drive letter and colon, and
 * IsRunnablePath also asks for a "*" and an existing folder in front of the name mask.
 */
#include "run/InputChecks.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace tavelin {

namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string DriveSpecOf(std::string_view path) {
    if (path.size() < 2) {
        return {};
    }
    // Lower-case letters pass, so "c:\*" gives "C:".
    const char letter = AsciiUpper(path[0]);
    const char colon = AsciiUpper(path[1]);
    if (letter < 'A' || letter > 'Z' || colon != ':') {
        return {};
    }
    return {letter, colon};
}

bool IsRunnablePath(std::string_view path) {
    if (DriveSpecOf(path).empty() || path.find('*') == std::string_view::npos) {
        return false;
    }
    return IsExistingDirectory(PathDirPart(path));
}

} // namespace tavelin
