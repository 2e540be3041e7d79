#pragma once

#include <compare>
#include <cstdint>

namespace tavelin {

// Which file an entry is: its device and inode where the system reports them,
// zero where it does not (the check that uses it is then skipped).
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;

    bool IsKnown() const noexcept { return Inode != 0; }
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace tavelin
