/*
 * Captures an entry's state through statx without following links. For regular files it adds the
 * inode flags, the btrfs.compression extended attribute and the FIEMAP extents. operator<< prints
 * every field on one line.
 */
#include "EntryState.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace tavelin::test {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The inode flags (chattr's), where the file system has them.
std::optional<int> readInodeFlags(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwErrno("open " + file.string());
    int flags = 0;
    // File systems without inode flags fail this ioctl; that gives nullopt rather than the
    // exception a failed open raises.
    const bool read = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return read ? std::optional(flags) : std::nullopt;
}

} // namespace

EntryState EntryState::Of(const std::filesystem::path& entry) {
    // AT_SYMLINK_NOFOLLOW examines a link itself, not its target.
    struct statx status {};
    if (statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_CTIME | STATX_MTIME,
              &status) != 0)
        throwErrno("statx " + entry.string());
    EntryState state;
    state.mode = status.stx_mode;
    state.changedSeconds = status.stx_ctime.tv_sec;
    state.changedNanoseconds = status.stx_ctime.tv_nsec;
    state.modifiedSeconds = status.stx_mtime.tv_sec;
    state.modifiedNanoseconds = status.stx_mtime.tv_nsec;
    // Entries that are not regular files keep no flags, an empty property and no extents, so only
    // their mode and times take part in comparisons.
    if (!S_ISREG(status.stx_mode))
        return state;
    state.inodeFlags = readInodeFlags(entry);
    char value[64];
    // An absent attribute, an error, or a value longer than 64 bytes gives a length of zero or
    // less and leaves the property empty.
    const ssize_t length = lgetxattr(entry.c_str(), "btrfs.compression", value, sizeof value);
    if (length > 0)
        state.compressionProperty.assign(value, static_cast<std::size_t>(length));
    // ExtentsOf flushes pending writes first and throws if the extents cannot be read.
    state.extents = ExtentsOf(entry);
    return state;
}

std::ostream& operator<<(std::ostream& out, const EntryState& state) {
    // The mode is printed in octal, for example 100644 for a regular file with rw-r--r--.
    out << "mode " << std::oct << state.mode << std::dec << ", changed " << state.changedSeconds
        << "." << state.changedNanoseconds << ", modified " << state.modifiedSeconds << "."
        << state.modifiedNanoseconds << ", flags "
        << (state.inodeFlags ? std::to_string(*state.inodeFlags) : "none") << ", compression '"
        << state.compressionProperty << "', extents";
    for (const Extent& extent : state.extents)
        out << " [" << extent.logical << "+" << extent.length << "@" << extent.physical << " flags "
            << extent.flags << "]";
    return out;
}

} // namespace tavelin::test
