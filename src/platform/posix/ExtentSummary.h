#pragma once

#include "platform/SystemStatus.h"

#include <cstdint>

namespace tavelin::posix {

// What the extents of a file carry, from one look through all of them.
struct ExtentSummary {
    bool anyShared = false;
    bool anyEncoded = false;
    // Also true when the file has no extent.
    bool allEncoded = true;
};

// Writes the file's dirty pages first and waits for btrfs's work on them, so
// that every byte has the extent it will keep, then looks through all the
// extents. Fails with the code of the failing query.
SystemResult<ExtentSummary> SummarizeExtents(int fd);

} // namespace tavelin::posix
