#include "platform/FileSystem.h"

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/EntryAccess.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <optional>
#include <string>

namespace tavelin {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::optional<std::uint32_t> attributeWord(std::string_view path) {
    struct statx status {};
    if (posix::StatEntry(path, posix::kStatxMask, status) != 0)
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
    posix::FileDescriptor entry;
    if (const int code = posix::OpenEntry(path, entry))
        return fail(code);
    struct statx status {};
    if (const int code = posix::StatOpenEntry(entry, STATX_TYPE | STATX_MODE, status))
        return fail(code);
    // Linux keeps no permission bits of its own for a symbolic link.
    if (S_ISLNK(status.stx_mode))
        return fail(ELOOP);
    const mode_t mode = status.stx_mode & 07777;
    mode_t wanted = mode;
    if (attributes & faReadOnly)
        wanted &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        wanted |= S_IWUSR;
    if (wanted == mode)
        return true;
    if (const int code = posix::ChangeEntryMode(entry, wanted))
        return fail(code);
    return true;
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
