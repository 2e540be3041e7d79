/*
 * Thin wrappers that map a program-syntax path to POSIX and call statx, open or chmod, each
 * returning 0 or errno. OpenEntry must come first: the other three act on the O_PATH handle it
 * yields, and ReopenEntry and ChangeEntryMode reach its inode through the /proc/self/fd name.
 */
#include "platform/posix/EntryAccess.h"

#include "platform/posix/DriveMapping.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>

namespace tavelin::posix {

int StatEntry(std::string_view programPath, unsigned mask, struct statx& status) {
    const std::optional<std::string> path = ToPosixPath(programPath);
    if (!path)
        return ENOENT;
    return statx(AT_FDCWD, path->c_str(), AT_SYMLINK_NOFOLLOW, mask, &status) == 0 ? 0 : errno;
}

int OpenEntry(std::string_view programPath, FileDescriptor& entry) {
    const std::optional<std::string> path = ToPosixPath(programPath);
    if (!path)
        return ENOENT;
    entry = FileDescriptor(open(path->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return entry ? 0 : errno;
}

int StatOpenEntry(const FileDescriptor& entry, unsigned mask, struct statx& status) {
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor's own inode.
    return statx(entry.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, mask, &status) == 0 ? 0
                                                                                           : errno;
}

namespace {

// The kernel resolves this name to the inode the handle holds, not by its old path.
std::string procPathOf(const FileDescriptor& entry) {
    return "/proc/self/fd/" + std::to_string(entry.get());
}

} // namespace

int ReopenEntry(const FileDescriptor& entry, int flags, FileDescriptor& reopened) {
    const std::string procPath = procPathOf(entry);
    // O_CLOEXEC and O_NOCTTY are added to whatever flags the caller passes, so a terminal opened
    // here never becomes the controlling terminal.
    reopened = FileDescriptor(open(procPath.c_str(), flags | O_CLOEXEC | O_NOCTTY));
    return reopened ? 0 : errno;
}

int ChangeEntryMode(const FileDescriptor& entry, mode_t mode) {
    // chmod goes through the /proc name because the handle is O_PATH, and that name leads to the
    // inode the handle holds.
    return chmod(procPathOf(entry).c_str(), mode) == 0 ? 0 : errno;
}

} // namespace tavelin::posix
