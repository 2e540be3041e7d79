/*
 * Estimates a file's compressed disk size without changing it: a caller's reader fetches units of
 * the file and a caller's function gives the disk bytes each would take compressed. The total is
 * exact when every unit was read and scaled from a sample otherwise. SavesLessThanOneUnitInEight
 * then judges the result.
 */
#include "platform/CompressionEstimate.h"

#include "platform/EstimateSampling.h"

#include <algorithm>
#include <vector>

namespace tavelin {

std::uint64_t CompressionUnitBytes(EstimateAlgorithm algorithm) noexcept {
    return algorithm == EstimateAlgorithm::Lznt1 ? 64 * 1024 : 128 * 1024;
}

bool SavesLessThanOneUnitInEight(const CompressionEstimate& estimate) noexcept {
    const std::uint64_t before = estimate.uncompressedDiskBytes;
    const std::uint64_t after = estimate.estimatedDiskBytes;
    // True when the saving is under an eighth: 65536 bytes before and 60000 after save 5536, and
    // 5536 × 8 < 65536. At 57344 after, exactly an eighth is saved, so the result is false.
    return after >= before || (before - after) * 8 < before;
}

SystemResult<CompressionEstimate> EstimateUnits(std::uint64_t fileBytes, std::uint64_t pieceBytes,
                                                std::uint64_t maxPieces, const UnitReader& read,
                                                const UnitDiskBytes& diskBytes) {
    CompressionEstimate estimate;
    estimate.logicalBytes = fileBytes;
    const std::uint64_t fullUnits = fileBytes / pieceBytes;
    const std::uint64_t tailBytes = fileBytes % pieceBytes;
    // Only the tail is rounded up, since full units are already whole multiples of the piece size.
    estimate.uncompressedDiskBytes = fullUnits * pieceBytes + RoundUpToAllocation(tailBytes);
    const std::uint64_t units = fullUnits + (tailBytes != 0 ? 1 : 0);
    // A maxPieces of zero still reads one unit, so even an empty file goes through the loop.
    const std::uint64_t sampledUnits = maxPieces == 0 ? 1 : std::min(units, maxPieces);
    estimate.sampled = sampledUnits < units;

    std::vector<std::byte> buffer(static_cast<std::size_t>(pieceBytes));
    std::uint64_t readBytes = 0;
    std::uint64_t readDiskBefore = 0;
    std::uint64_t readDiskAfter = 0;
    for (std::uint64_t i = 0; i < sampledUnits; ++i) {
        // Evenly spread, the first and, when all are read, every one.
        const std::uint64_t unit = estimate.sampled ? i * units / sampledUnits : i;
        const SystemResult<std::size_t> got = read(unit * pieceBytes, buffer);
        if (!got.Succeeded())
            return got.Status();
        // A file that shrank meanwhile is estimated as far as it was read.
        if (got.Value() == 0)
            break;
        const std::span<const std::byte> data(buffer.data(), got.Value());
        readBytes += data.size();
        readDiskBefore += RoundUpToAllocation(data.size());
        readDiskAfter += diskBytes(data);
    }
    // Exact only when nothing was skipped and every byte was read. Otherwise the disk bytes of the
    // units read, compressed against stored as they are, scale uncompressedDiskBytes, rounded to
    // the nearest byte. Nothing read gives zero.
    if (!estimate.sampled && readBytes == fileBytes) {
        estimate.estimatedDiskBytes = readDiskAfter;
        return estimate;
    }
    // What the units read kept of their room, for the whole file.
    estimate.estimatedDiskBytes =
        readDiskBefore == 0 ? 0
                            : static_cast<std::uint64_t>(
                                  static_cast<long double>(readDiskAfter) /
                                      static_cast<long double>(readDiskBefore) *
                                      static_cast<long double>(estimate.uncompressedDiskBytes) +
                                  0.5L);
    return estimate;
}

} // namespace tavelin
