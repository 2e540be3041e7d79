/*
 * Reads and sets a file's attribute word by program-syntax path. Reading calls statx on the entry
 * itself and derives the word from the status and the file's name. Setting opens the file as a
 * ListedFile and passes the work to it.
 */
#include "platform/FileSystem.h"

#include "platform/ListedFile.h"
#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>

namespace tavelin {

SystemResult<std::uint32_t> FileAttributeWord(std::string_view path) {
    const std::optional<std::string> posixPath = ToPosixPath(path);
    // A path with no POSIX form fails as ENOENT.
    if (!posixPath)
        return SystemStatus::FromErrno(ENOENT);
    struct statx status {};
    // AT_SYMLINK_NOFOLLOW makes a symbolic link report its own status.
    if (statx(AT_FDCWD, posixPath->c_str(), AT_SYMLINK_NOFOLLOW, posix::kStatxMask, &status) != 0)
        return posix::ErrnoStatus();
    return posix::AttributeWordFromStatx(status, PathNamePart(path));
}

SystemStatus SetFileAttributeWord(std::string_view path, std::uint32_t attributes) {
    SystemResult<ListedFile> file = ListedFile::Open(path, {});
    // A failed open is returned as is, without an attempt to set attributes.
    return file.Succeeded() ? file.Value().SetAttributes(attributes) : file.Status();
}

} // namespace tavelin
