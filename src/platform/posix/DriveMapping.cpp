#include "platform/posix/DriveMapping.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {

constexpr const char* kCurrentFolder = "C:.\\";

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
    return root == "/" ? absolute : root + absolute;
}

std::optional<std::string> readLink(const char* link) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(link, buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::vector<std::string_view> components(std::string_view absolute) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < absolute.size()) {
        const std::size_t end = std::min(absolute.find('/', at), absolute.size());
        if (end > at)
            parts.push_back(absolute.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The folder as a drive-relative text ("C:..\..\bin\"), for an executable
// outside the drive's root; nothing when it cannot be written in program syntax.
std::optional<std::string> relativeToCurrentFolder(std::string_view folder) {
    const std::optional<std::string> current = currentFolder();
    if (!current)
        return std::nullopt;
    const std::vector<std::string_view> from = components(*current);
    const std::vector<std::string_view> to = components(folder);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string text = "C:";
    for (std::size_t i = common; i < from.size(); ++i)
        text += "..\\";
    for (std::size_t i = common; i < to.size(); ++i) {
        if (to[i].find('\\') != std::string_view::npos)
            return std::nullopt;
        text.append(to[i]).push_back('\\');
    }
    return text == "C:" ? kCurrentFolder : text;
}

} // namespace

void SetDriveRoot(std::string posixFolder) {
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
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        if (std::toupper(static_cast<unsigned char>(text[0])) != 'C')
            return std::nullopt;
        text.erase(0, 2);
        if (text.empty())
            return ".";
        return text.front() == '/' ? underDriveRoot(text) : text;
    }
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
        if (!posixPath.starts_with(root))
            return std::nullopt;
        below = posixPath.substr(root.size());
        if (below.empty())
            below = "/";
        else if (!below.starts_with('/'))
            return std::nullopt;
    }
    return "C:" + slashesToBackslashes(std::string(below));
}

std::optional<std::filesystem::path> SystemPath(std::string_view programPath) {
    return ToPosixPath(programPath);
}

// An executable outside the drive's root (a test that roots drive C: in a
// temporary folder) still gets a folder that ToPosixPath maps back to it,
// as long as the current folder stays where it was. Where the folder cannot
// be found or written, the current folder stands in for it.
std::string ExeDir() {
    const std::optional<std::string> exe = readLink("/proc/self/exe");
    const std::size_t slash = exe ? exe->rfind('/') : std::string::npos;
    if (slash == std::string::npos)
        return kCurrentFolder;
    const std::string folder = slash == 0 ? "/" : exe->substr(0, slash);
    if (const std::optional<std::string> text = FromPosixPath(folder))
        return text->back() == '\\' ? *text : *text + '\\';
    return relativeToCurrentFolder(folder).value_or(kCurrentFolder);
}

} // namespace tavelin
