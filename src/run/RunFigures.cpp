/*
 * Turns the run's counters into the figures the window and log show. Each figure is a rounded
 * quotient of byte counts.
 */
#include "run/RunFigures.h"

#include "platform/Numbers.h"
#include "run/RunTexts.h"

namespace tavelin {

namespace {

// Every figure is a quotient of 64-bit integers taken in extended precision
// and rounded half to even.
std::int64_t RoundedQuotient(std::int64_t dividend, std::int64_t divisor) {
    // Halves go to the even neighbour: 2.5 rounds to 2 and 3.5 to 4, so Megabytes of 2500000 bytes
    // gives "2".
    return RoundHalfEven(static_cast<long double>(dividend) / static_cast<long double>(divisor));
}

std::string Megabytes(std::int64_t bytes) {
    return std::to_string(RoundedQuotient(bytes, 1000000));
}

} // namespace

std::string PercentLine(const RunCounters& counters) {
    return kPercentPrefix +
           std::to_string(RoundedQuotient(counters.CompressedBytes * 100, counters.CheckedBytes)) +
           "%";
}

std::int32_t ProgressPosition(const RunCounters& counters, std::int64_t totalListedBytes) {
    // For example, 250 checked bytes out of 1000 listed give 25.
    return static_cast<std::int32_t>(
        RoundedQuotient(counters.CheckedBytes * 100, totalListedBytes));
}

std::string SummaryLine(const RunCounters& counters) {
    // leftBytes keeps the 1 that CheckedBytes starts at, and Megabytes rounds it away.
    const std::int64_t leftBytes =
        counters.CheckedBytes - counters.NewlyCompressedBytes - counters.NewlyDecompressedBytes;
    return "Files Checked:" + std::to_string(counters.FilesChecked) +
           "  Comp'd:" + Megabytes(counters.NewlyCompressedBytes) +
           "MB  Decomp'd:" + Megabytes(counters.NewlyDecompressedBytes) +
           "MB   N/A:" + Megabytes(leftBytes) + "MB";
}

} // namespace tavelin
