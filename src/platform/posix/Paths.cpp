#include "platform/Paths.h"

#include "platform/posix/DriveMapping.h"
#include "platform/posix/LinkText.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {

constexpr const char* kCurrentFolder = "C:.\\";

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

std::optional<std::filesystem::path> SystemPath(std::string_view programPath) {
    return ToPosixPath(programPath);
}

// An executable outside the drive's root (a test that roots drive C: in a
// temporary folder) still gets a folder that ToPosixPath maps back to it,
// as long as the current folder stays where it was. Where the folder cannot
// be found or written, the current folder stands in for it.
std::string ExeDir() {
    const SystemResult<std::string> exe = posix::ReadLink("/proc/self/exe");
    const std::size_t slash = exe.Succeeded() ? exe.Value().rfind('/') : std::string::npos;
    if (slash == std::string::npos)
        return kCurrentFolder;
    const std::string folder = slash == 0 ? "/" : exe.Value().substr(0, slash);
    if (const std::optional<std::string> text = FromPosixPath(folder))
        return text->back() == '\\' ? *text : *text + '\\';
    return relativeToCurrentFolder(folder).value_or(kCurrentFolder);
}

} // namespace tavelin
