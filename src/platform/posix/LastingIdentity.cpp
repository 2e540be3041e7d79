/*
 * Gives a folder's file system and btrfs subvolume a name of text that lasts across unmounts,
 * finds a file by absolute path without following any link, and tells whether a named file system
 * is mounted now. PlaceOf picks the name by file system type: btrfs by its fsid and subvolume id,
 * tmpfs and ramfs by device number, others by the UUID the kernel reports when there is one, and
 * otherwise by device number. LocateByPath opens the parent folder through openPathNoLinks, takes
 * its place, then locates the last name with O_PATH and reads its statx. IsMounted takes apart the
 * names PlaceOf builds: btrfs through sysfs, the rest through the mount table that mounts() reads.
 */
#include "platform/posix/LastingIdentity.h"

#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tavelin::posix {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The kernel's FS_IOC_GETFSUUID (Linux 6.5), which older headers lack.
struct FileSystemUuid {
    std::uint8_t length;
    std::uint8_t bytes[16];
};
// _IOR encodes the struct's size in the request, so this layout of one length byte and 16 bytes
// must match the kernel's.
constexpr unsigned long kGetFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);

std::string hexOf(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at) {
        // Each byte becomes two lowercase digits, high half first: 0x3a gives "3a".
        text.push_back(kHexDigits[bytes[at] >> 4]);
        text.push_back(kHexDigits[bytes[at] & 15]);
    }
    return text;
}

std::string deviceText(dev_t device) {
    // Major 8 and minor 1 give "8:1", the same form as the device field of /proc/self/mountinfo,
    // so IsMounted compares the texts directly.
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string uuidOf(int fd) {
    FileSystemUuid uuid{};
    // A failed call, a zero length or a length over 16 all give empty text, which PlaceOf takes as
    // no UUID.
    if (ioctl(fd, kGetFileSystemUuid, &uuid) != 0 || uuid.length == 0 ||
        uuid.length > sizeof uuid.bytes)
        return {};
    return hexOf(uuid.bytes, uuid.length);
}

FileDescriptor openNoLinks(int folder, const char* path, std::uint64_t flags) {
    open_how how{};
    // O_NOFOLLOW refuses a link as the last name, and RESOLVE_NO_SYMLINKS refuses one anywhere on
    // the way; on failure errno is left for the caller.
    how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
    return FileDescriptor(fd >= 0 ? static_cast<int>(fd) : -1);
}

// The same for an absolute path of any length: one longer than the kernel
// takes whole is opened in pieces that fit, each from the folder before it.
FileDescriptor openPathNoLinks(const std::string& path, std::uint64_t flags) {
    std::string_view rest = path;
    FileDescriptor folder;
    while (rest.size() >= PATH_MAX) {
        // The piece before this slash is at most PATH_MAX - 1 characters, so it fits with its
        // terminator; a slash only at the start leaves no piece that fits.
        const std::size_t cut = rest.rfind('/', PATH_MAX - 1);
        if (cut == 0 || cut == std::string_view::npos) {
            errno = ENAMETOOLONG;
            return FileDescriptor();
        }
        FileDescriptor next =
            openNoLinks(folder ? folder.get() : AT_FDCWD, std::string(rest.substr(0, cut)).c_str(),
                        O_PATH | O_DIRECTORY);
        if (!next)
            return FileDescriptor();
        folder = std::move(next);
        // The slash is dropped too, so the next piece is relative.
        rest.remove_prefix(cut + 1);
    }
    return openNoLinks(folder ? folder.get() : AT_FDCWD, std::string(rest).c_str(), flags);
}

// The kernel's mount table: each mount's device and folder.
struct Mount {
    dev_t device;
    std::string folder;
    std::string type;
};

// Undoes the table's octal escapes of space, tab, line feed and backslash.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // Needs three characters after the backslash: "\040" becomes a space, while a backslash
        // with fewer than three octal digits after it is kept as it is.
        if (field[at] == '\\' && at + 3 < field.size()) {
            const std::string digits = field.substr(at + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                at += 3;
                continue;
            }
        }
        text.push_back(field[at]);
    }
    return text;
}

std::vector<Mount> mounts() {
    std::vector<Mount> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, folder, field;
        // Mount id, parent id, major:minor, root within the file system, and the mount folder.
        fields >> id >> parent >> numbers >> root >> folder;
        // Optional fields up to "-", then the type.
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        const std::size_t colon = numbers.find(':');
        // A line without a colon in its device field or without a type is skipped.
        if (colon == std::string::npos || type.empty())
            continue;
        found.push_back({makedev(static_cast<unsigned>(std::stoul(numbers.substr(0, colon))),
                                 static_cast<unsigned>(std::stoul(numbers.substr(colon + 1)))),
                         unescaped(folder), type});
    }
    return found;
}

} // namespace

SystemResult<FileSystemPlace> PlaceOf(int folder) {
    struct statfs fileSystem {};
    struct stat status {};
    if (fstatfs(folder, &fileSystem) != 0 || fstat(folder, &status) != 0)
        return ErrnoStatus();
    if (fileSystem.f_type == BTRFS_SUPER_MAGIC) {
        btrfs_ioctl_fs_info_args info{};
        if (ioctl(folder, BTRFS_IOC_FS_INFO, &info) != 0)
            return ErrnoStatus();
        // Tree 0 asks for the subvolume of the folder itself; anyone may ask
        // that of the subvolume's first inode number.
        btrfs_ioctl_ino_lookup_args lookup{};
        lookup.treeid = 0;
        lookup.objectid = BTRFS_FIRST_FREE_OBJECTID;
        // The kernel writes the id of the folder's subvolume into treeid, which becomes the
        // subvolume of the place.
        if (ioctl(folder, BTRFS_IOC_INO_LOOKUP, &lookup) != 0)
            return ErrnoStatus();
        return FileSystemPlace{"btrfs:" + hexOf(info.fsid, sizeof info.fsid), lookup.treeid};
    }
    if (fileSystem.f_type == TMPFS_MAGIC || fileSystem.f_type == RAMFS_MAGIC)
        return FileSystemPlace{"memory:" + deviceText(status.st_dev), 0};
    // Tried before the device number, which does not last across mounts.
    if (const std::string uuid = uuidOf(folder); !uuid.empty())
        return FileSystemPlace{"uuid:" + uuid, 0};
    return FileSystemPlace{"device:" + deviceText(status.st_dev), 0};
}

SystemResult<LocatedFile> LocateByPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Rejects an empty or relative path and one ending in a slash: "/a/" has its last slash at its
    // end.
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size())
        return SystemStatus::FromErrno(EINVAL);
    // "/etc" has its slash at 0, so its folder is "/".
    const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    // Opened for reading rather than O_PATH, because PlaceOf asks the folder with ioctl.
    const FileDescriptor folder = openPathNoLinks(folderPath, O_RDONLY | O_DIRECTORY);
    if (!folder)
        return ErrnoStatus();
    SystemResult<FileSystemPlace> place = PlaceOf(folder.get());
    if (!place.Succeeded())
        return place.Status();
    LocatedFile located;
    located.place = std::move(place).Value();
    // Only the last name, relative to the folder, so a long path needs no second walk.
    located.entry = openNoLinks(folder.get(), path.c_str() + slash + 1, O_PATH);
    if (!located.entry)
        return ErrnoStatus();
    // The empty path with AT_EMPTY_PATH makes statx describe the located entry itself.
    if (statx(located.entry.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &located.status) != 0)
        return ErrnoStatus();
    return located;
}

bool IsMounted(std::string_view fileSystem) {
    const std::size_t colon = fileSystem.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view kind = fileSystem.substr(0, colon);
    const std::string name(fileSystem.substr(colon + 1));
    if (kind == "btrfs") {
        // btrfs shows each mounted file system under its UUID.
        if (name.size() != 32)
            return false;
        // 32 hex digits regrouped 8-4-4-4-12, the form of the folder names under /sys/fs/btrfs.
        const std::string uuid = name.substr(0, 8) + "-" + name.substr(8, 4) + "-" +
                                 name.substr(12, 4) + "-" + name.substr(16, 4) + "-" +
                                 name.substr(20);
        struct stat status {};
        return stat(("/sys/fs/btrfs/" + uuid).c_str(), &status) == 0;
    }
    // Memory and device names compare each mount's device text; UUID names open each mount's
    // folder and ask it.
    for (const Mount& mount : mounts()) {
        if (kind == "memory" || kind == "device") {
            if (deviceText(mount.device) == name)
                return true;
        } else if (kind == "uuid" && major(mount.device) != 0 && mount.type != "btrfs") {
            // Only file systems on a device are asked: a network one might not answer.
            const FileDescriptor root =
                openNoLinks(AT_FDCWD, mount.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK);
            if (root && uuidOf(root.get()) == name)
                return true;
        }
    }
    return false;
}

} // namespace tavelin::posix
