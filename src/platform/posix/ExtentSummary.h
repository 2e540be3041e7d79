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

// Writes the file's dirty pages first and waits for btrfs's work on them, so
// that every byte has the extent it will keep, then looks through all the
// extents. Gives 0 or the errno code of the failing query.
int SummarizeExtents(int fd, ExtentSummary& summary);

} // namespace tavelin::posix
