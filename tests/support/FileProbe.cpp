/*
 * Provides Linux probes for what a run did to file data. They cover a SHA-256 read past the page
 * cache, FIEMAP extents, the btrfs compression byte of each data extent found by a tree search, an
 * entry's own modification time, and generated compressible text. Descriptor closes each opened
 * file on every path, including when a failure throws std::system_error.
 */
#include "FileProbe.h"

#include "Sha256Hasher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tavelin::test {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The constructor throws on a failed open, so get never returns a negative descriptor; mode 0644
// matters only when flags include O_CREAT.
class Descriptor {
public:
    Descriptor(const std::filesystem::path& file, int flags)
        : m_fd(open(file.c_str(), flags, 0644)) {
        if (m_fd < 0)
            throwErrno("open " + file.string());
    }
    ~Descriptor() { close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::string Sha256Uncached(const std::filesystem::path& file) {
    const Descriptor fd(file, O_RDONLY | O_CLOEXEC);
    // Dropping cached pages affects only clean ones, so the sync must come first, or the hash
    // would read memory instead of disk.
    if (fsync(fd.get()) != 0)
        throwErrno("fsync " + file.string());
    // An offset and length of zero cover the whole file; posix_fadvise returns its error number
    // rather than setting errno.
    if (int error = posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED); error != 0)
        throw std::system_error(error, std::generic_category(), "fadvise " + file.string());
    Sha256Hasher hasher;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = read(fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("read " + file.string());
        }
        if (count == 0)
            break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    return hasher.finish();
}

std::vector<Extent> ExtentsOf(const std::filesystem::path& file) {
    const Descriptor fd(file, O_RDONLY | O_CLOEXEC);
    constexpr std::uint32_t kBatch = 256;
    // Storage is in 64-bit words to align fiemap, and the +1 rounds up: 32 + 256 × 56 = 14,368
    // bytes, 1,796 words, plus 1 gives 1,797.
    std::vector<std::uint64_t> storage(
        (sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    std::vector<Extent> extents;
    for (std::uint64_t start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // FIEMAP_FLAG_SYNC writes pending data first, so freshly written data already has extents.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        if (ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0)
            throwErrno("FIEMAP " + file.string());
        // Zero mapped extents ends the search; an empty file gives an empty vector.
        if (map->fm_mapped_extents == 0)
            return extents;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            extents.push_back(
                {extent.fe_logical, extent.fe_physical, extent.fe_length, extent.fe_flags});
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return extents;
            // The next batch starts after the last extent seen; this matters only when all 256
            // slots filled without a LAST flag.
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

bool HasEncodedExtents(const std::filesystem::path& file) {
    const std::vector<Extent> extents = ExtentsOf(file);
    return std::any_of(extents.begin(), extents.end(), [](const Extent& extent) {
        return (extent.flags & FIEMAP_EXTENT_ENCODED) != 0;
    });
}

std::set<int> ExtentCompressionTypes(const std::filesystem::path& file) {
    const Descriptor fd(file, O_RDONLY | O_CLOEXEC);
    // The sync gets pending writes' extent items into the tree before it is searched.
    if (fsync(fd.get()) != 0)
        throwErrno("fsync " + file.string());
    struct stat status {};
    if (fstat(fd.get(), &status) != 0)
        throwErrno("fstat " + file.string());

    // The compression byte follows the generation and the in-memory size.
    constexpr std::size_t kCompressionOffset = 16;
    std::set<int> types;
    btrfs_ioctl_search_args search{};
    search.key.tree_id = 0; // the subvolume holding the file
    // The search is limited to this inode's data extent items, at every file offset and
    // transaction.
    search.key.min_objectid = search.key.max_objectid = status.st_ino;
    search.key.min_type = search.key.max_type = BTRFS_EXTENT_DATA_KEY;
    search.key.max_offset = UINT64_MAX;
    search.key.max_transid = UINT64_MAX;
    for (;;) {
        // nr_items is both input and output, so it is reset before each search.
        search.key.nr_items = 4096;
        if (ioctl(fd.get(), BTRFS_IOC_TREE_SEARCH, &search) != 0)
            throwErrno("TREE_SEARCH " + file.string());
        if (search.key.nr_items == 0)
            return types;
        std::size_t at = 0;
        btrfs_ioctl_search_header header{};
        for (std::uint32_t item = 0; item < search.key.nr_items; ++item) {
            // Items lie unaligned in buf, so each header is copied out rather than cast.
            std::memcpy(&header, search.buf + at, sizeof header);
            at += sizeof header;
            // The length check keeps the read byte inside the item; shorter items are skipped.
            if (header.type == BTRFS_EXTENT_DATA_KEY && header.len > kCompressionOffset)
                types.insert(static_cast<unsigned char>(search.buf[at + kCompressionOffset]));
            at += header.len;
        }
        // The header now holds the batch's last item; the next search starts just past its offset,
        // and UINT64_MAX stops the offset from wrapping to 0.
        if (header.offset == UINT64_MAX)
            return types;
        search.key.min_offset = header.offset + 1;
    }
}

struct timespec ModificationTime(const std::filesystem::path& entry) {
    struct stat status {};
    if (lstat(entry.c_str(), &status) != 0)
        throwErrno("lstat " + entry.string());
    return status.st_mtim;
}

void SetModificationTime(const std::filesystem::path& entry, const struct timespec& time) {
    // UTIME_OMIT leaves the access time unchanged, and the second element sets the modification
    // time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    if (utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throwErrno("utimensat " + entry.string());
}

std::string CompressibleText(std::size_t length) {
    std::string text;
    text.reserve(length + 64);
    for (std::uint64_t line = 0; text.size() < length; ++line)
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
    text.resize(length);
    return text;
}

} // namespace tavelin::test
