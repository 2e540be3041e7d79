#pragma once

#include "platform/CompressionEstimate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tavelin {

// Reads the piece at this offset into the buffer, whole unless the file ends
// first; gives the bytes read.
using UnitReader =
    std::function<SystemResult<std::size_t>(std::uint64_t offset, std::span<std::byte> buffer)>;
// The bytes on disk of one piece of data once the file system compressed it.
using UnitDiskBytes = std::function<std::uint64_t(std::span<const std::byte> unit)>;

// The estimate of a file of fileBytes, read and compressed in pieces of
// pieceBytes (a unit of the file system or a few):
// every piece up to maxPieces of them, else maxPieces spread evenly over the
// file and the figure scaled. Each system supplies the reading and the
// compression.
SystemResult<CompressionEstimate> EstimateUnits(std::uint64_t fileBytes, std::uint64_t pieceBytes,
                                                std::uint64_t maxPieces, const UnitReader& read,
                                                const UnitDiskBytes& diskBytes);

// Bytes rounded up to whole 4 KiB sectors (btrfs) or clusters (NTFS).
constexpr std::uint64_t kAllocationBytes = 4096;
constexpr std::uint64_t RoundUpToAllocation(std::uint64_t bytes) noexcept {
    return (bytes + kAllocationBytes - 1) / kAllocationBytes * kAllocationBytes;
}

} // namespace tavelin
