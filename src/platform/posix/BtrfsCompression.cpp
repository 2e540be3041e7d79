#include "platform/posix/BtrfsCompression.h"

#include "platform/ProgramErrors.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/ExtentSummary.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>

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

// Defrag reads a file this much at a time, waiting for each read.
constexpr std::uint64_t kDefragClusterBytes = 256 * 1024;
constexpr std::uint64_t kRewriteWindowBytes = 8 * 1024 * 1024;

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
    SystemStatus save(int fd) {
        if (ioctl(fd, FS_IOC_GETFLAGS, &m_flags) != 0)
            return ErrnoStatus();
        char value[64];
        const ssize_t length = fgetxattr(fd, kCompressionProperty, value, sizeof value);
        if (length >= 0)
            m_property.emplace(value, static_cast<std::size_t>(length));
        else if (errno != ENODATA)
            return ErrnoStatus();
        return {};
    }
    int flags() const { return m_flags; }

    // As far as it can: the failure being reported is the one that made
    // the restore necessary.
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

SystemStatus setFlags(int fd, int flags) {
    return StatusOf(ioctl(fd, FS_IOC_SETFLAGS, &flags));
}

// Writes the file's dirty pages and waits until btrfs has finished with them:
// FIEMAP's sync flag also waits for compression, which btrfs runs in worker
// threads, and for the new extents to be recorded, without the log commit
// that fdatasync costs per file. Only the wait is wanted: no extent is asked
// for, over one byte far past the end of any file, where btrfs has no extent
// to look up or to check for sharing.
SystemStatus waitForData(int fd) {
    fiemap map{};
    map.fm_start = std::uint64_t{1} << 62;
    map.fm_length = 1;
    map.fm_flags = FIEMAP_FLAG_SYNC;
    return StatusOf(ioctl(fd, FS_IOC_FIEMAP, &map));
}

// Defrag passes over pages that are still dirty, so they are written first;
// that also gives every byte an extent, so what the extents are can be told
// before the rewrite.
SystemResult<ExtentSummary> prepareRewrite(int fd) {
    SystemResult<ExtentSummary> extents = SummarizeExtents(fd);
    // Rewriting data that a snapshot or another file shares would give this
    // file copies of its own: more space taken, not less.
    if (extents.Succeeded() && extents.Value().anyShared)
        return SystemStatus::Failure(kErrorSharedData);
    return extents;
}

// Asks the disk for a part of the file ahead of the rewrite. Only advice:
// what is not read ahead, defrag reads itself.
void readAhead(int fd, std::uint64_t start, std::uint64_t length) {
    posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

// Defrag reads a file a cluster at a time and waits for each read. A longer
// file is therefore rewritten a window at a time, with the window asked for
// before it and the next one before it is rewritten, so that the disk reads
// ahead while btrfs rewrites and no more than two windows are held for it.
// START_IO only starts the rewrite's writeback; the caller waits for it.
SystemStatus startRewrite(int fd, const ExtentSummary& extents, std::uint64_t defragFlags,
                          std::uint32_t compressType) {
    if (extents.mappedEnd > kDefragClusterBytes)
        readAhead(fd, 0, kRewriteWindowBytes);
    for (std::uint64_t start = 0;; start += kRewriteWindowBytes) {
        const bool lastWindow = extents.mappedEnd <= start + kRewriteWindowBytes;
        if (!lastWindow)
            readAhead(fd, start + kRewriteWindowBytes, kRewriteWindowBytes);
        DefragRangeArgs args;
        args.start = start;
        // The last window reaches past the end, whatever the file's length now.
        args.length = lastWindow ? UINT64_MAX : kRewriteWindowBytes;
        args.flags = defragFlags | kDefragStartIo;
        args.compressType = compressType;
        if (ioctl(fd, kDefragRangeIoctl, &args) != 0)
            return ErrnoStatus();
        if (lastWindow)
            return {};
    }
}

} // namespace

// In both directions the data is rewritten first and the file marked after,
// so that a run cut short leaves the mark as it was, and the next run, which
// goes by the mark, finishes the work.

SystemStatus CompressInPlace(int fd, BtrfsAlgorithm algorithm, CompressedData compressedData) {
    const SystemResult<ExtentSummary> extents = prepareRewrite(fd);
    if (!extents.Succeeded())
        return extents.Status();
    // Data that a compress= mount stored compressed already needs only the mark.
    if (compressedData != CompressedData::Keep || !extents.Value().allEncoded) {
        if (const SystemStatus started = startRewrite(fd, extents.Value(), kDefragCompress,
                                                      static_cast<std::uint32_t>(algorithm));
            started.Failed())
            return started;
        if (const SystemStatus waited = waitForData(fd); waited.Failed())
            return waited;
    }
    // The property both marks the file as compressed (clearing no-compress)
    // and names the algorithm that data written to it later is compressed
    // with: one change of the inode instead of two with the flag. Setting it
    // either succeeds or leaves the inode as it was.
    const char* name = algorithmName(algorithm);
    return StatusOf(
        fsetxattr(fd, kCompressionProperty, name, std::char_traits<char>::length(name), 0));
}

SystemStatus DecompressInPlace(int fd) {
    SavedCompressionState saved;
    if (const SystemStatus status = saved.save(fd); status.Failed())
        return status;
    const SystemResult<ExtentSummary> before = prepareRewrite(fd);
    if (!before.Succeeded())
        return before.Status();
    if (const SystemStatus started = startRewrite(fd, before.Value(), kDefragNoCompress, 0);
        started.Failed())
        return started;
    const SystemResult<ExtentSummary> after = SummarizeExtents(fd);
    if (!after.Succeeded())
        return after.Status();
    // Short of space, btrfs leaves extents compressed and reports nothing.
    if (after.Value().anyEncoded)
        return SystemStatus::FromErrno(ENOSPC);
    if (const SystemStatus flagged = setFlags(fd, (saved.flags() | FS_NOCOMP_FL) & ~FS_COMPR_FL);
        flagged.Failed()) {
        saved.restore(fd);
        return flagged;
    }
    return {};
}

} // namespace tavelin::posix
