#include "platform/posix/BtrfsCompression.h"

#include <cerrno>
#include <cstdint>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavelin::posix {

namespace {

// The defrag-range ioctl's argument, as the kernel lays it out.
struct DefragRangeArgs {
    std::uint64_t start = 0;
    std::uint64_t length = UINT64_MAX;
    std::uint64_t flags = 0;
    std::uint32_t extentThreshold = 0;
    std::uint32_t compressType = 0;
    std::uint32_t unused[4] = {};
};
static_assert(sizeof(DefragRangeArgs) == 48);

constexpr unsigned long kDefragRangeIoctl = _IOW(0x94, 16, DefragRangeArgs);
static_assert(kDefragRangeIoctl == 0x40309410);

constexpr std::uint64_t kDefragCompress = 1;
constexpr std::uint64_t kDefragStartIo = 2;
// Rewrites compressed extents uncompressed; kernel 6.17 and later.
constexpr std::uint64_t kDefragNoCompress = 8;

constexpr const char* kCompressionProperty = "btrfs.compression";

const char* algorithmName(BtrfsAlgorithm algorithm) {
    switch (algorithm) {
    case BtrfsAlgorithm::Zlib:
        return "zlib";
    case BtrfsAlgorithm::Lzo:
        return "lzo";
    case BtrfsAlgorithm::Zstd:
        break;
    }
    return "zstd";
}

// The inode's compression flags and property, to be put back after a failure.
class SavedCompressionState {
public:
    int save(int fd) {
        if (ioctl(fd, FS_IOC_GETFLAGS, &m_flags) != 0)
            return errno;
        char value[64];
        const ssize_t length = fgetxattr(fd, kCompressionProperty, value, sizeof value);
        if (length >= 0)
            m_property.emplace(value, static_cast<std::size_t>(length));
        else if (errno != ENODATA)
            return errno;
        return 0;
    }
    int flags() const { return m_flags; }

    void restore(int fd) const {
        int flags = m_flags;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
        if (m_property)
            fsetxattr(fd, kCompressionProperty, m_property->data(), m_property->size(), 0);
        else
            fremovexattr(fd, kCompressionProperty);
    }

private:
    int m_flags = 0;
    std::optional<std::string> m_property;
};

int setFlags(int fd, int flags) {
    return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

// Defrag passes over pages that are still dirty, so the data goes to the disk
// first; START_IO only starts the rewrite's writeback, so it is waited for after.
int rewriteData(int fd, std::uint64_t defragFlags, std::uint32_t compressType) {
    if (fdatasync(fd) != 0)
        return errno;
    DefragRangeArgs args;
    args.flags = defragFlags | kDefragStartIo;
    args.compressType = compressType;
    if (ioctl(fd, kDefragRangeIoctl, &args) != 0)
        return errno;
    return fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace

int CompressInPlace(int fd, BtrfsAlgorithm algorithm) {
    SavedCompressionState saved;
    if (const int code = saved.save(fd))
        return code;
    int code = setFlags(fd, (saved.flags() | FS_COMPR_FL) & ~FS_NOCOMP_FL);
    if (code != 0)
        return code;
    // Setting the flag records the mount's algorithm, or zlib; later writes
    // to the file should use the algorithm its data is compressed with.
    const char* name = algorithmName(algorithm);
    if (fsetxattr(fd, kCompressionProperty, name, std::char_traits<char>::length(name), 0) != 0)
        code = errno;
    if (code == 0)
        code = rewriteData(fd, kDefragCompress, static_cast<std::uint32_t>(algorithm));
    if (code != 0)
        saved.restore(fd);
    return code;
}

int DecompressInPlace(int fd) {
    SavedCompressionState saved;
    if (const int code = saved.save(fd))
        return code;
    int code = setFlags(fd, (saved.flags() | FS_NOCOMP_FL) & ~FS_COMPR_FL);
    if (code == 0)
        code = rewriteData(fd, kDefragNoCompress, 0);
    if (code != 0)
        saved.restore(fd);
    return code;
}

} // namespace tavelin::posix
