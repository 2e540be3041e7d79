/*
 * Makes one pass over a file's FIEMAP extent map in batches of up to 128 extents, folding each
 * extent's flags into the three booleans of ExtentSummary. The first query carries
 * FIEMAP_FLAG_SYNC. Later queries resume after the last extent seen until one is flagged last or
 * none come back.
 */
#include "platform/posix/ExtentSummary.h"

#include "platform/posix/ErrnoStatus.h"

#include <array>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace tavelin::posix {

namespace {

constexpr std::uint32_t kExtentsPerQuery = 128;

// Room for a fiemap header and the extents it is followed by, aligned for both.
using ExtentQuery =
    std::array<std::uint64_t,
               (sizeof(fiemap) + kExtentsPerQuery * sizeof(fiemap_extent)) / sizeof(std::uint64_t)>;
static_assert(sizeof(fiemap) % alignof(fiemap_extent) == 0);

} // namespace

SystemResult<ExtentSummary> SummarizeExtents(int fd) {
    ExtentSummary summary;
    ExtentQuery storage;
    auto* query = reinterpret_cast<fiemap*>(storage.data());
    for (std::uint64_t start = 0;;) {
        *query = fiemap{};
        query->fm_start = start;
        query->fm_length = FIEMAP_MAX_OFFSET - start;
        query->fm_extent_count = kExtentsPerQuery;
        // Only the first query waits: after it, every page is written.
        if (start == 0)
            query->fm_flags = FIEMAP_FLAG_SYNC;
        if (ioctl(fd, FS_IOC_FIEMAP, query) != 0)
            return ErrnoStatus();
        const std::uint32_t mapped = query->fm_mapped_extents;
        // An empty first batch returns the defaults: nothing shared, nothing encoded, and
        // allEncoded still true.
        if (mapped == 0)
            return summary;
        for (std::uint32_t i = 0; i < mapped; ++i) {
            const fiemap_extent& extent = query->fm_extents[i];
            const bool encoded = (extent.fe_flags & FIEMAP_EXTENT_ENCODED) != 0;
            // No early exit once a flag is found, since allEncoded needs every extent looked at.
            summary.anyShared = summary.anyShared || (extent.fe_flags & FIEMAP_EXTENT_SHARED);
            summary.anyEncoded = summary.anyEncoded || encoded;
            summary.allEncoded = summary.allEncoded && encoded;
            // Without a last flag in a full batch of 128, more extents remain and the loop queries
            // again.
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return summary;
            // An extent at logical 8192 with length 4096 makes the next query start at 12288.
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

} // namespace tavelin::posix
