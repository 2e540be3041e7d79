#include "platform/posix/LinkText.h"

#include "platform/posix/ErrnoStatus.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin::posix {

namespace {

// The name under which parent holds the folder with this device and inode.
std::optional<std::string> nameInParent(int parent, dev_t device, ino_t inode) {
    FileDescriptor listing(openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return std::nullopt;
    DIR* folder = fdopendir(listing.get());
    if (folder == nullptr)
        return std::nullopt;
    listing.release();
    std::optional<std::string> found;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The entry's own inode: a subvolume's or a mount's root reads
        // otherwise in its parent folder.
        struct stat status {};
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            status.st_dev == device && status.st_ino == inode) {
            found = std::string(name);
            break;
        }
    }
    closedir(folder);
    return found;
}

} // namespace

SystemResult<std::string> ReadLink(const std::string& link) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return ErrnoStatus();
        // A text that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string PathOfDescriptor(const FileDescriptor& opened) {
    SystemResult<std::string> path = ReadLink("/proc/self/fd/" + std::to_string(opened.get()));
    return path.Succeeded() ? std::move(path).Value() : std::string();
}

std::string PathOfFolder(const FileDescriptor& folder) {
    // The kernel tells a path of up to a page; a deeper folder's path is
    // found by climbing until a folder's path can be told.
    std::vector<std::string> namesBelow;
    FileDescriptor current(fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    while (current) {
        SystemResult<std::string> known =
            ReadLink("/proc/self/fd/" + std::to_string(current.get()));
        if (known.Succeeded()) {
            std::string path = std::move(known).Value();
            for (auto name = namesBelow.rbegin(); name != namesBelow.rend(); ++name)
                path.append(path.ends_with('/') ? "" : "/").append(*name);
            return path;
        }
        if (known.Status() != SystemStatus::FromErrno(ENAMETOOLONG))
            return {};
        struct stat status {};
        if (fstat(current.get(), &status) != 0)
            return {};
        FileDescriptor parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            return {};
        const std::optional<std::string> name =
            nameInParent(parent.get(), status.st_dev, status.st_ino);
        if (!name)
            return {};
        namesBelow.push_back(*name);
        current = std::move(parent);
    }
    return {};
}

} // namespace tavelin::posix
