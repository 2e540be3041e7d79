#pragma once

#include "run/RunContext.h"

#include <cstdint>
#include <string>

namespace tavelin {

// "Percent of Files Compressed: P%": the share of checked bytes that ended compressed.
std::string PercentLine(const RunCounters& counters);

// The progress bar's position: checked bytes as a share of listed bytes.
std::int32_t ProgressPosition(const RunCounters& counters, std::int64_t totalListedBytes);

// The end-of-run status line: files checked and the megabytes changed and left.
std::string SummaryLine(const RunCounters& counters);

} // namespace tavelin
