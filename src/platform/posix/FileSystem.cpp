#include "platform/FileSystem.h"

#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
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

bool fail(int code) {
    SetLastSystemError(static_cast<std::uint32_t>(code));
    return false;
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

bool SetFileAttributeWord(std::string_view path, std::uint32_t attributes) {
    try {
        return ListedFile(path, {}).SetAttributes(attributes);
    } catch (const EOSError&) {
        return false;
    }
}

bool DeleteFileAt(std::string_view path) {
    const std::optional<std::string> posixPath = ToPosixPath(path);
    if (!posixPath)
        return fail(ENOENT);
    if (unlink(posixPath->c_str()) != 0)
        return fail(errno);
    return true;
}

} // namespace tavelin
