/*
 * Tells whether the volume holding folder can compress, which on Linux means whether it is btrfs.
 */
#include "platform/VolumeCompression.h"

#include "platform/posix/DriveMapping.h"
#include "platform/posix/FileDescriptor.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/statfs.h>

namespace tavelin {

bool VolumeCompresses(std::string_view folder) {
    const std::optional<std::string> path = ToPosixPath(folder);
    // An unconvertible path, or a folder that cannot be opened or queried, gives true, as if
    // compression were possible.
    if (!path)
        return true;
    const posix::FileDescriptor opened(
        open(path->empty() ? "." : path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs fileSystem {};
    if (!opened || fstatfs(opened.get(), &fileSystem) != 0)
        return true;
    return fileSystem.f_type == BTRFS_SUPER_MAGIC;
}

} // namespace tavelin
