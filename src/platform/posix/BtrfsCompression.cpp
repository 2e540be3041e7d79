#include "platform/posix/BtrfsCompression.h"

#include "platform/DecompressionRoom.h"
#include "platform/ProgramErrors.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/ExtentSummary.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Room asked for beyond the data itself before a decompression. The new
// extents bring their checksums and records to the metadata: at most 32
// bytes per 4 KiB block with the strongest checksum, twice over with
// metadata kept in two copies, is 1/64 of the data. The fixed part keeps a
// little free for the file system's own bookkeeping and for the users'
// writes meanwhile, so that a run never takes the disk to its last block.
constexpr std::uint64_t kMetadataShare = 64;
constexpr std::uint64_t kRoomKeptFree = 1024 * 1024;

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

// The compression property's value, empty where it has none or cannot be read.
std::string propertyOf(int fd) {
    char value[64];
    const ssize_t length = fgetxattr(fd, kCompressionProperty, value, sizeof value);
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string();
}

SystemStatus setFlags(int fd, int flags) {
    return StatusOf(ioctl(fd, FS_IOC_SETFLAGS, &flags));
}

// What a step sees of the file as it begins. Its owner's writes move the
// modification time (mmap's too) and perhaps the size, a truncation the
// size, and any of them the change time; the step's own rewrite moves none.
struct FileState {
    std::uint64_t size = 0;
    statx_timestamp modified{};
    statx_timestamp changed{};
    // Marked compressed (a change of the mark moves the change time too).
    bool marked = false;
};

SystemResult<FileState> stateOf(int fd) {
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME | STATX_CTIME, &status) != 0)
        return ErrnoStatus();
    return FileState{status.stx_size, status.stx_mtime, status.stx_ctime,
                     (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_COMPRESSED) !=
                         0};
}

bool sameTime(const statx_timestamp& left, const statx_timestamp& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

bool changedSince(int fd, const FileState& start) {
    const SystemResult<FileState> now = stateOf(fd);
    return now.Succeeded() &&
           (now.Value().size != start.size || !sameTime(now.Value().modified, start.modified) ||
            !sameTime(now.Value().changed, start.changed));
}

// A file changed by its owner during the step fails the step for that
// reason: whatever else went wrong (a range past a new end, extents the
// owner's writes made compressed) follows from it.
SystemStatus unlessChanged(int fd, const FileState& start, SystemStatus status) {
    if (status.Failed() && changedSince(fd, start))
        return SystemStatus::Failure(kErrorChangedDuringStep);
    return status;
}

// The space free for new data. btrfs works out this figure for its data
// alone: the room in its data chunks and the unallocated room that new ones
// may take, divided by the copies the data profile keeps, and nothing once
// the metadata is full. The figures of its space-info query count only the
// chunks allocated already.
SystemResult<std::uint64_t> freeDataSpace(int fd) {
    struct statvfs fileSystem {};
    if (fstatvfs(fd, &fileSystem) != 0)
        return ErrnoStatus();
    return static_cast<std::uint64_t>(fileSystem.f_bavail) * fileSystem.f_frsize;
}

std::uint64_t roomToDecompress(std::uint64_t size) {
    return size + size / kMetadataShare + kRoomKeptFree;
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
// The windows go by the file's size: the extent map may reach past the end,
// over space reserved there, and btrfs refuses a range that starts past it.
// A stop requested ends the rewrite between two windows, with kErrorStopped.
SystemStatus startRewrite(int fd, std::uint64_t size, std::uint64_t defragFlags,
                          std::uint32_t compressType, const std::stop_token& stop) {
    if (size > kDefragClusterBytes)
        readAhead(fd, 0, kRewriteWindowBytes);
    for (std::uint64_t start = 0;; start += kRewriteWindowBytes) {
        const bool lastWindow = size <= start + kRewriteWindowBytes;
        if (!lastWindow)
            readAhead(fd, start + kRewriteWindowBytes, kRewriteWindowBytes);
        DefragRangeArgs args;
        args.start = start;
        // The last window reaches past the end, over anything written there meanwhile.
        args.length = lastWindow ? UINT64_MAX : kRewriteWindowBytes;
        args.flags = defragFlags | kDefragStartIo;
        args.compressType = compressType;
        if (ioctl(fd, kDefragRangeIoctl, &args) != 0)
            return ErrnoStatus();
        if (lastWindow)
            return {};
        if (stop.stop_requested())
            return SystemStatus::Failure(kErrorStopped);
    }
}

// Compresses again what a decompression cut short by a full disk wrote
// uncompressed, so that the file takes no more room than before it; the old
// extents are freed as the transaction ends. As far as the disk allows: the
// failure reported is the full disk.
void recompress(int fd, std::uint64_t size, BtrfsAlgorithm algorithm) {
    if (startRewrite(fd, size, kDefragCompress, static_cast<std::uint32_t>(algorithm), {})
            .Succeeded())
        static_cast<void>(waitForData(fd));
}

SystemStatus decompress(int fd, const SavedCompressionState& saved, const FileState& start,
                        BtrfsAlgorithm compressedWith, const std::stop_token& stop) {
    const SystemResult<ExtentSummary> before = prepareRewrite(fd);
    if (!before.Succeeded())
        return unlessChanged(fd, start, before.Status());
    SystemStatus failure = startRewrite(fd, start.size, kDefragNoCompress, 0, stop);
    // The flags still ask for compression, so the next run decompresses the
    // rest; what was rewritten is on the disk before the room is given back.
    if (failure.Code() == kErrorStopped) {
        const SystemStatus waited = waitForData(fd);
        return waited.Failed() ? waited : failure;
    }
    bool leftCompressed = false;
    if (failure.Succeeded()) {
        const SystemResult<ExtentSummary> after = SummarizeExtents(fd);
        if (after.Succeeded())
            leftCompressed = after.Value().anyEncoded;
        else
            failure = after.Status();
    }
    // The owner's writes meanwhile were compressed, as the file's flags still
    // ask: they are no sign of a full disk.
    if (changedSince(fd, start))
        return SystemStatus::Failure(kErrorChangedDuringStep);
    // Short of space, btrfs leaves extents compressed and reports nothing.
    if (leftCompressed)
        failure = SystemStatus::FromErrno(ENOSPC);
    if (failure.Failed()) {
        if (failure.Code() == ENOSPC)
            recompress(fd, start.size, compressedWith);
        return failure;
    }
    if (const SystemStatus flagged = setFlags(fd, (saved.flags() | FS_NOCOMP_FL) & ~FS_COMPR_FL);
        flagged.Failed()) {
        saved.restore(fd);
        return flagged;
    }
    return {};
}

} // namespace

// In both directions the data is rewritten first and the file marked after,
// so that a run cut short leaves the mark as it was, and the next run, which
// goes by the mark, finishes the work.

SystemStatus CompressInPlace(int fd, BtrfsAlgorithm algorithm, CompressedData compressedData,
                             const std::stop_token& stop) {
    const SystemResult<FileState> start = stateOf(fd);
    if (!start.Succeeded())
        return start.Status();
    const SystemResult<ExtentSummary> extents = prepareRewrite(fd);
    if (!extents.Succeeded())
        return unlessChanged(fd, start.Value(), extents.Status());
    // Data that a compress= mount stored compressed already needs only the mark.
    if (compressedData != CompressedData::Keep || !extents.Value().allEncoded) {
        SystemStatus rewritten = startRewrite(fd, start.Value().size, kDefragCompress,
                                              static_cast<std::uint32_t>(algorithm), stop);
        // The windows started before a stop are waited for as well: the run
        // that stops returns only once its steps have ended on the disk.
        if (rewritten.Succeeded() || rewritten.Code() == kErrorStopped) {
            if (const SystemStatus waited = waitForData(fd); waited.Failed())
                rewritten = waited;
        }
        // Stopped, the file keeps its mark for the next run to finish.
        if (rewritten.Code() == kErrorStopped)
            return rewritten;
        if (rewritten.Failed())
            return unlessChanged(fd, start.Value(), rewritten);
    }
    // Data the owner wrote meanwhile may not be compressed: the mark waits
    // for a run that sees the file at rest.
    if (changedSince(fd, start.Value()))
        return SystemStatus::Failure(kErrorChangedDuringStep);
    // The property both marks the file as compressed (clearing no-compress)
    // and names the algorithm that data written to it later is compressed
    // with: one change of the inode instead of two with the flag. Setting it
    // either succeeds or leaves the inode as it was.
    const std::string_view name = algorithmName(algorithm);
    if (start.Value().marked && propertyOf(fd) == name)
        return {};
    return StatusOf(fsetxattr(fd, kCompressionProperty, name.data(), name.size(), 0));
}

SystemStatus DecompressInPlace(int fd, BtrfsAlgorithm compressedWith, DecompressionRoom& room,
                               const std::stop_token& stop) {
    SavedCompressionState saved;
    if (const SystemStatus status = saved.save(fd); status.Failed())
        return status;
    const SystemResult<FileState> start = stateOf(fd);
    if (!start.Succeeded())
        return start.Status();
    const SystemResult<std::uint64_t> free = freeDataSpace(fd);
    if (!free.Succeeded())
        return free.Status();
    const std::uint64_t needed = roomToDecompress(start.Value().size);
    if (!room.Take(needed, free.Value()))
        return SystemStatus::Failure(kErrorNoRoomToDecompress);
    const SystemStatus status = decompress(fd, saved, start.Value(), compressedWith, stop);
    room.Give(needed);
    return status;
}

} // namespace tavelin::posix
