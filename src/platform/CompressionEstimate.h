#pragma once

#include "platform/SystemStatus.h"

#include <cstdint>
#include <string_view>

namespace tavelin {

// The ways a file system compresses a file's data: btrfs's three, NTFS's one.
enum class EstimateAlgorithm { Zlib, Lzo, Zstd, Lznt1 };

struct EstimateMethod {
    EstimateAlgorithm algorithm = EstimateAlgorithm::Zstd;
    // zlib 1 to 9, zstd -15 to 15, 0 for the algorithm's default (3 for
    // both); lzo and LZNT1 have none.
    int level = 3;
    // btrfs keeps a file of one sector at most in its metadata ("inline"),
    // compressed or not, when its data then takes no more than this: the
    // mount's max_inline, 2048 bytes unless the mount says otherwise.
    std::uint64_t maxInlineBytes = 2048;
};

// What a file would take on disk once compressed. Nothing of the file is
// changed to learn it: its data is read and compressed in memory, unit by
// unit, as the file system would compress it.
struct CompressionEstimate {
    std::uint64_t logicalBytes = 0;
    // Its units stored as they are, each rounded up to whole sectors or clusters.
    std::uint64_t uncompressedDiskBytes = 0;
    std::uint64_t estimatedDiskBytes = 0;
    // Only some units were compressed, spread evenly over the file, and the
    // figure scaled to the whole.
    bool sampled = false;
};

// How many units an estimate compresses at most before it samples: 32 MiB
// of a btrfs file, 16 MiB of an NTFS one.
inline constexpr std::uint64_t kDefaultEstimateUnits = 256;

// The bytes of one unit the file system compresses on its own: 128 KiB on
// btrfs, 64 KiB (sixteen 4 KiB clusters) on NTFS.
std::uint64_t CompressionUnitBytes(EstimateAlgorithm algorithm) noexcept;

// A file that would keep more than seven eighths of its room on disk is not
// worth rewriting.
bool SavesLessThanOneUnitInEight(const CompressionEstimate& estimate) noexcept;

// The estimate for the regular file at this path, opened read-only without
// following a link in its last component and without touching its access
// time where the system allows.
SystemResult<CompressionEstimate>
EstimateCompression(std::string_view path, const EstimateMethod& method,
                    std::uint64_t maxUnits = kDefaultEstimateUnits);

} // namespace tavelin
