/*
 * Walks a file's FIEMAP extent map in batches of up to 128 extents, handing each extent's flags to
 * a visitor until it answers false. The map is read as it stands: no sync flag is set. The two
 * exported checks are visitors that stop at the first decisive extent.
 */
#include "platform/posix/ExtentFlags.h"

#include <array>
#include <cerrno>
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
// The extent array follows the header directly, so the header's size must keep that array aligned.
static_assert(sizeof(fiemap) % alignof(fiemap_extent) == 0);

// Calls visit(extentFlags) for each extent in order until it answers false.
template <typename Visit> int forEachExtent(int fd, Visit visit) {
    ExtentQuery storage;
    auto* query = reinterpret_cast<fiemap*>(storage.data());
    for (std::uint64_t start = 0;;) {
        *query = fiemap{};
        query->fm_start = start;
        // The length reaches FIEMAP_MAX_OFFSET, so the query covers everything from start onward.
        query->fm_length = FIEMAP_MAX_OFFSET - start;
        query->fm_extent_count = kExtentsPerQuery;
        if (ioctl(fd, FS_IOC_FIEMAP, query) != 0)
            return errno;
        const std::uint32_t mapped = query->fm_mapped_extents;
        // An empty batch ends the walk, and a file with no extents leaves the visitor uncalled.
        if (mapped == 0)
            return 0;
        for (std::uint32_t i = 0; i < mapped; ++i) {
            const fiemap_extent& extent = query->fm_extents[i];
            if (!visit(extent.fe_flags) || (extent.fe_flags & FIEMAP_EXTENT_LAST))
                return 0;
            // The next batch starts after this extent: one at logical 0 with length 4096 makes the
            // next query begin at 4096.
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

} // namespace

int AnyExtentFlagged(int fd, std::uint32_t flags, bool& found) {
    found = false;
    return forEachExtent(fd, [&](std::uint32_t extentFlags) {
        // Each call overwrites found, but the walk stops on the first match, so it ends true only
        // when some extent matched.
        found = (extentFlags & flags) != 0;
        return !found;
    });
}

int AllExtentsFlagged(int fd, std::uint32_t flags, bool& all) {
    all = true;
    return forEachExtent(fd, [&](std::uint32_t extentFlags) {
        // The walk stops on the first extent without the flags, leaving all false, and a file with
        // no extents leaves it true.
        all = (extentFlags & flags) != 0;
        return all;
    });
}

} // namespace tavelin::posix
