/*
 * Checks the three figures a run reports from its counters: the percent-compressed line, the
 * progress bar position and the summary line. Each is rounded half to even.
 */
#include "run/RunFigures.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

// Fills the five counters the figures read, in the order: compressed, checked, newly compressed,
// newly decompressed, files checked.
RunCounters Counters(std::int64_t compressed, std::int64_t checked, std::int64_t newlyCompressed,
                     std::int64_t newlyDecompressed, std::int32_t files) {
    RunCounters counters;
    counters.CompressedBytes = compressed;
    counters.CheckedBytes = checked;
    counters.NewlyCompressedBytes = newlyCompressed;
    counters.NewlyDecompressedBytes = newlyDecompressed;
    counters.FilesChecked = files;
    return counters;
}

TEST(RunFigures, PercentRoundsTiesToEven) {
    // 101 of 200 checked is exactly 50.5% and shows 50, while 199 of 200 is 99.5% and shows 100,
    // so ties go to the even percent. The last case keeps both counts far past 32 bits.
    struct Case {
        std::int64_t compressed;
        std::int64_t checked;
        const char* expected;
    } const cases[] = {
        {101, 1 + 101 + 98, "Percent of Files Compressed: 50%"}, // 50.5
        {999, 1 + 999, "Percent of Files Compressed: 100%"},     // 99.9
        {199, 1 + 199 + 0, "Percent of Files Compressed: 100%"}, // 99.5
        {0, 1, "Percent of Files Compressed: 0%"},
        {3, 8, "Percent of Files Compressed: 38%"}, // 37.5
        {5'000'000'000'000, 10'000'000'000'001, "Percent of Files Compressed: 50%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentLine(Counters(c.compressed, c.checked, 0, 0, 0)), c.expected)
            << c.compressed << "/" << c.checked;
    }
}

// The position is checked bytes over the listed bytes given as the second argument, as a whole
// percent: 5 of 8 is 62.5 and shows 62, and 7 of 8 is 87.5 and shows 88.
TEST(RunFigures, ProgressIsCheckedShareOfListedBytes) {
    EXPECT_EQ(ProgressPosition(Counters(0, 1, 0, 0, 0), 1), 100);
    EXPECT_EQ(ProgressPosition(Counters(0, 1, 0, 0, 0), 201), 0);    // 0.497...
    EXPECT_EQ(ProgressPosition(Counters(0, 101, 0, 0, 0), 201), 50); // 50.248...
    EXPECT_EQ(ProgressPosition(Counters(0, 5, 0, 0, 0), 8), 62);     // 62.5
    EXPECT_EQ(ProgressPosition(Counters(0, 7, 0, 0, 0), 8), 88);     // 87.5
}

// A megabyte here is 1,000,000 bytes. N/A is checked minus newly compressed minus newly
// decompressed, here 4,500,001 bytes, which is just over 4.5 and shows 5.
TEST(RunFigures, SummaryShowsRoundedMegabytesWithItsExactSpacing) {
    EXPECT_EQ(SummaryLine(Counters(0, 1, 0, 0, 0)),
              "Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB");
    // 2.5 MB shows 2, 3.5 MB shows 4; N/A is the checked bytes neither changed.
    EXPECT_EQ(SummaryLine(Counters(2'500'000, 1 + 2'500'000 + 3'500'000 + 4'500'000, 2'500'000,
                                   3'500'000, 3)),
              "Files Checked:3  Comp'd:2MB  Decomp'd:4MB   N/A:5MB");
    // 1,499,999 newly compressed bytes shows 1, and 500,000 is exactly half and shows 0. The file
    // count prints in full even at the largest 32-bit value.
    EXPECT_EQ(SummaryLine(Counters(0, 1 + 1'499'999 + 500'000, 1'499'999, 500'000, 2147483647)),
              "Files Checked:2147483647  Comp'd:1MB  Decomp'd:0MB   N/A:0MB");
}

} // namespace
} // namespace tavelin
