#pragma once

#include <cstdint>

namespace tavelin::posix {

// What the extents of a file carry, from one look through all of them.
struct ExtentSummary {
    bool anyShared = false;
    bool anyEncoded = false;
    // Also true when the file has no extent.
    bool allEncoded = true;
    // Where the last extent ends: the length of the file's data.
    std::uint64_t mappedEnd = 0;
};

enum class PendingData {
    // The extents as they are mapped now; pages not yet written have none.
    AsMapped,
    // Dirty pages are written first, and btrfs's work on them waited for, so
    // that every byte has the extent it will keep.
    WrittenFirst,
};

// Gives 0 or the errno code of the failing query.
int SummarizeExtents(int fd, PendingData pending, ExtentSummary& summary);

} // namespace tavelin::posix
