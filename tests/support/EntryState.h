#pragma once

#include "FileProbe.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavelin::test {

// All that a run could change about an entry, the entry itself and not a
// link's target: its mode, its change and modification times (any change
// of the inode moves the first), and for a regular file its inode flags,
// its btrfs compression property and where its data lies. Equal states
// mean the entry was left alone.
struct EntryState {
    unsigned mode = 0;
    std::int64_t changedSeconds = 0;
    std::uint32_t changedNanoseconds = 0;
    std::int64_t modifiedSeconds = 0;
    std::uint32_t modifiedNanoseconds = 0;
    std::optional<int> inodeFlags;
    std::string compressionProperty;
    std::vector<Extent> extents;

    // Throws std::system_error when the entry cannot be examined.
    static EntryState Of(const std::filesystem::path& entry);
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

std::ostream& operator<<(std::ostream& out, const EntryState& state);

} // namespace tavelin::test
