/*
 * Translates paths between program syntax (drive letter C:, backslashes) and POSIX paths. Drive C:
 * stands for one POSIX folder kept in a function-local static, which SetDriveRoot changes and both
 * translations read. ToPosixPath turns backslashes into slashes, strips a C: prefix and places
 * absolute paths under that folder. FromPosixPath strips the folder and prefixes C:.
 */
#include "platform/posix/DriveMapping.h"

#include <algorithm>
#include <cctype>

namespace tavelin {

namespace {

std::string& driveRoot() {
    static std::string root = "/";
    return root;
}

std::string slashesToBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string underDriveRoot(const std::string& absolute) {
    const std::string& root = driveRoot();
    // With root "/srv/c", "/a/b" becomes "/srv/c/a/b"; a root of "/" leaves the path as it is
    // rather than making "//a/b".
    return root == "/" ? absolute : root + absolute;
}

} // namespace

void SetDriveRoot(std::string posixFolder) {
    // "/srv/c//" is kept as "/srv/c", while "/" keeps its only slash and an empty folder becomes
    // "/".
    while (posixFolder.size() > 1 && posixFolder.back() == '/')
        posixFolder.pop_back();
    driveRoot() = posixFolder.empty() ? "/" : std::move(posixFolder);
}

std::optional<std::string> ToPosixPath(std::string_view programPath) {
    // The system would end the path at a zero byte and so name another file.
    if (programPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string text(programPath);
    std::replace(text.begin(), text.end(), '\\', '/');
    // The letter is matched in either case, so "c:\x" (now "c:/x") is treated like "C:/x".
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        if (std::toupper(static_cast<unsigned char>(text[0])) != 'C')
            return std::nullopt;
        text.erase(0, 2);
        if (text.empty())
            return ".";
        // "C:a" stays relative to the current folder, while "C:/a" is placed under the root.
        return text.front() == '/' ? underDriveRoot(text) : text;
    }
    // A leading "//" after conversion is a network path such as "\\server\share".
    if (text.starts_with("//"))
        return std::nullopt;
    if (text.starts_with('/'))
        return underDriveRoot(text);
    return text;
}

std::optional<std::string> FromPosixPath(std::string_view posixPath) {
    if (!posixPath.starts_with('/') || posixPath.find('\\') != std::string_view::npos ||
        posixPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string& root = driveRoot();
    std::string_view below = posixPath;
    if (root != "/") {
        // The later slash check stops a root "/srv/c" from claiming "/srv/cd", whose remainder "d"
        // starts with no slash.
        if (!posixPath.starts_with(root))
            return std::nullopt;
        below = posixPath.substr(root.size());
        if (below.empty())
            below = "/";
        else if (!below.starts_with('/'))
            return std::nullopt;
    }
    // With root "/srv/c", "/srv/c/a/b" gives "C:\a\b" and "/srv/c" alone gives "C:\".
    return "C:" + slashesToBackslashes(std::string(below));
}

} // namespace tavelin
