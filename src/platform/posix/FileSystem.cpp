#include "platform/FileSystem.h"

#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StatxAttributes.h"

#include <fcntl.h>
#include <optional>
#include <string>

namespace tavelin {

namespace {

// The attributes of the entry itself: a symbolic link is not followed.
std::optional<std::uint32_t> attributeWord(std::string_view path) {
    const std::optional<std::string> posixPath = ToPosixPath(path);
    struct statx status {};
    if (!posixPath ||
        statx(AT_FDCWD, posixPath->c_str(), AT_SYMLINK_NOFOLLOW, posix::kStatxMask, &status) != 0)
        return std::nullopt;
    return posix::AttributeWordFromStatx(status, PathNamePart(path));
}

} // namespace

bool IsExistingDirectory(std::string_view path) {
    const std::optional<std::uint32_t> word = attributeWord(path);
    return word && (*word & faDirectory);
}

bool IsExistingFile(std::string_view path) {
    const std::optional<std::uint32_t> word = attributeWord(path);
    return word && !(*word & faDirectory);
}

SystemStatus SetFileAttributeWord(std::string_view path, std::uint32_t attributes) {
    SystemResult<ListedFile> file = ListedFile::Open(path, {});
    return file.Succeeded() ? file.Value().SetAttributes(attributes) : file.Status();
}

} // namespace tavelin
