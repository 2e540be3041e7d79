#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace tavelin {

// The run's counters; the pass updates them, the summary reports them.
struct RunCounters {
    std::int64_t CompressedBytes = 0;
    // Starts at 1, so no quotient ever divides by zero; the 1 rounds away.
    std::int64_t CheckedBytes = 1;
    std::int64_t NewlyCompressedBytes = 0;
    std::int64_t NewlyDecompressedBytes = 0;
    std::int32_t FilesChecked = 0;
};

// The status display as the pass keeps it between refreshes.
struct RunDisplay {
    std::string StatusLine1;
    std::string StatusLine2;
    std::string PercentText;
    std::int32_t ProgressValue = 0;
};

// The values of one click on Go that the per-file pass works with.
struct RunValues {
    LocalDateTime RunStart = 0;
    std::int32_t DayCount = 0;
    // 1 plus the sizes of all listed files.
    std::int64_t TotalListedBytes = 1;
    std::uint32_t LastRefreshTick = 0;
    RunCounters counters;
    RunDisplay display;
};

} // namespace tavelin
