#include "platform/DiskUsage.h"

#include "platform/posix/DiskUsageFile.h"
#include "platform/posix/ErrnoStatus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <endian.h>
#include <limits>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/magic.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavelin {

namespace {

using Fsid = std::array<std::uint8_t, BTRFS_FSID_SIZE>;

// One extent on the disk that the file refers to, by where it starts there.
struct DiskExtent {
    std::uint64_t start = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t uncompressedBytes = 0;
};

// A file's extent records: the extents on the disk, each once, and the
// figures of what needs no sharing rule (inline data, references).
struct FileExtents {
    Fsid fsid{};
    std::vector<DiskExtent> extents;
    DiskUsage unshared;
};

constexpr std::size_t kFirstResultBytes = 64 * 1024;
// Inline data starts where a regular extent's disk_bytenr would be.
constexpr std::size_t kInlineDataStart = offsetof(btrfs_file_extent_item, disk_bytenr);

// The items come packed and little-endian, at any alignment.
template <typename Field> Field fieldAt(const std::uint8_t* item, std::size_t offset) {
    Field value;
    std::memcpy(&value, item + offset, sizeof value);
    if constexpr (sizeof(Field) == 8)
        return le64toh(value);
    else
        return value;
}

void addRecord(const std::uint8_t* item, std::uint32_t length, FileExtents& file) {
    if (length < kInlineDataStart)
        return;
    const auto ramBytes = fieldAt<std::uint64_t>(item, offsetof(btrfs_file_extent_item, ram_bytes));
    const auto type = fieldAt<std::uint8_t>(item, offsetof(btrfs_file_extent_item, type));
    if (type == BTRFS_FILE_EXTENT_INLINE) {
        // Inline data lives in the metadata, unshared: compsize counts it at
        // each reference.
        file.unshared.diskBytes += length - kInlineDataStart;
        file.unshared.uncompressedBytes += ramBytes;
        file.unshared.logicalBytes += ramBytes;
        return;
    }
    if (length < sizeof(btrfs_file_extent_item))
        return;
    const auto start = fieldAt<std::uint64_t>(item, offsetof(btrfs_file_extent_item, disk_bytenr));
    // A hole's record refers to no extent.
    if (start == 0)
        return;
    file.extents.push_back(
        {start, fieldAt<std::uint64_t>(item, offsetof(btrfs_file_extent_item, disk_num_bytes)),
         ramBytes});
    file.unshared.logicalBytes +=
        fieldAt<std::uint64_t>(item, offsetof(btrfs_file_extent_item, num_bytes));
}

// What a file system is, asked once per device number: whether it is btrfs,
// and for btrfs its identity and the size of its tree blocks.
struct FileSystemFacts {
    bool btrfs = false;
    Fsid fsid{};
    std::uint32_t nodeBytes = 0;
};

SystemResult<FileSystemFacts> factsOf(int fd) {
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0)
        return posix::ErrnoStatus();
    FileSystemFacts facts;
    if (fileSystem.f_type != BTRFS_SUPER_MAGIC)
        return facts;
    btrfs_ioctl_fs_info_args info{};
    if (ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0)
        return posix::ErrnoStatus();
    facts.btrfs = true;
    std::copy(std::begin(info.fsid), std::end(info.fsid), facts.fsid.begin());
    facts.nodeBytes = info.nodesize;
    return facts;
}

// The file's extent records, searched in its subvolume's tree. Needs
// CAP_SYS_ADMIN (EPERM otherwise).
SystemResult<FileExtents> readExtents(int fd, std::uint64_t inode, const FileSystemFacts& facts) {
    FileExtents file;
    file.fsid = facts.fsid;
    std::vector<std::uint64_t> storage;
    std::size_t resultBytes = kFirstResultBytes;
    btrfs_ioctl_search_key key{};
    key.tree_id = 0; // the subvolume of the file the call is made through
    key.min_objectid = key.max_objectid = inode;
    key.min_type = key.max_type = BTRFS_EXTENT_DATA_KEY;
    key.max_offset = std::numeric_limits<std::uint64_t>::max();
    key.max_transid = std::numeric_limits<std::uint64_t>::max();
    for (;;) {
        storage.assign(
            (sizeof(btrfs_ioctl_search_args_v2) + resultBytes) / sizeof(std::uint64_t) + 1, 0);
        auto* search = reinterpret_cast<btrfs_ioctl_search_args_v2*>(storage.data());
        search->key = key;
        search->key.nr_items = std::numeric_limits<std::uint32_t>::max();
        search->buf_size = resultBytes;
        if (ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, search) != 0) {
            // One item larger than the room given: buf_size tells the room it needs.
            if (errno == EOVERFLOW && search->buf_size > resultBytes) {
                resultBytes = search->buf_size;
                continue;
            }
            return posix::ErrnoStatus();
        }
        const std::uint32_t found = search->key.nr_items;
        if (found == 0)
            return file;
        const std::uint8_t* at = search->buf;
        std::uint64_t lastOffset = 0;
        for (std::uint32_t i = 0; i < found; ++i) {
            btrfs_ioctl_search_header header;
            std::memcpy(&header, at, sizeof header);
            at += sizeof header;
            if (header.objectid == inode && header.type == BTRFS_EXTENT_DATA_KEY)
                addRecord(at, header.len, file);
            at += header.len;
            lastOffset = header.offset;
        }
        // The search stops early only when the next item does not fit, and
        // no item is larger than a tree block: with that much room left, it
        // found them all.
        const auto used = static_cast<std::size_t>(at - search->buf);
        if (lastOffset == key.max_offset ||
            resultBytes - used >= sizeof(btrfs_ioctl_search_header) + facts.nodeBytes)
            return file;
        key.min_offset = lastOffset + 1;
    }
}

// Each extent once: a file may refer to parts of one extent at several places.
void keepDistinct(std::vector<DiskExtent>& extents) {
    std::sort(extents.begin(), extents.end(),
              [](const DiskExtent& a, const DiskExtent& b) { return a.start < b.start; });
    extents.erase(
        std::unique(extents.begin(), extents.end(),
                    [](const DiskExtent& a, const DiskExtent& b) { return a.start == b.start; }),
        extents.end());
}

DiskUsage allocatedBlocks(const struct stat& status) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    return {static_cast<std::uint64_t>(status.st_blocks) * 512, size, size, true};
}

} // namespace

// The extents counted so far, by file system: where an extent starts tells
// it only within its own.
struct DiskUsageCounter::Seen {
    std::map<Fsid, std::unordered_set<std::uint64_t>> extents;
    // Every file of a run is on one of a few file systems.
    std::unordered_map<dev_t, FileSystemFacts> fileSystems;
};

DiskUsageCounter::DiskUsageCounter() : m_seen(std::make_unique<Seen>()) {}
DiskUsageCounter::~DiskUsageCounter() = default;
DiskUsageCounter::DiskUsageCounter(DiskUsageCounter&&) noexcept = default;
DiskUsageCounter& DiskUsageCounter::operator=(DiskUsageCounter&&) noexcept = default;

SystemResult<DiskUsage> DiskUsageCounter::Add(const File& file) {
    struct stat status {};
    if (fstat(file.fd, &status) != 0)
        return posix::ErrnoStatus();
    auto known = m_seen->fileSystems.find(status.st_dev);
    if (known == m_seen->fileSystems.end()) {
        const SystemResult<FileSystemFacts> facts = factsOf(file.fd);
        if (!facts.Succeeded())
            return facts.Status();
        known = m_seen->fileSystems.emplace(status.st_dev, facts.Value()).first;
    }
    if (!known->second.btrfs || !S_ISREG(status.st_mode)) {
        const DiskUsage usage = allocatedBlocks(status);
        m_total += usage;
        return usage;
    }
    SystemResult<FileExtents> read = readExtents(file.fd, status.st_ino, known->second);
    if (!read.Succeeded()) {
        if (read.Status().Code() != EPERM)
            return read.Status();
        const DiskUsage usage = allocatedBlocks(status);
        m_total += usage;
        return usage;
    }
    FileExtents& extents = read.Value();
    keepDistinct(extents.extents);
    DiskUsage own = extents.unshared;
    DiskUsage added = extents.unshared;
    std::unordered_set<std::uint64_t>& seen = m_seen->extents[extents.fsid];
    for (const DiskExtent& extent : extents.extents) {
        own.diskBytes += extent.diskBytes;
        own.uncompressedBytes += extent.uncompressedBytes;
        if (seen.insert(extent.start).second) {
            added.diskBytes += extent.diskBytes;
            added.uncompressedBytes += extent.uncompressedBytes;
        }
    }
    m_total += added;
    return own;
}

} // namespace tavelin
