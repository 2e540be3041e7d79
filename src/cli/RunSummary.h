#pragma once

#include "platform/DiskUsage.h"
#include "run/RunContext.h"

#include <string>
#include <vector>

namespace tavelin::cli {

// What a run came to, for its summary on standard output and at the end of its log.
struct RunSummary {
    RunCounters counters;
    // The files changed (or to be changed) on disk, before and after.
    DiskUsage before;
    DiskUsage after;
    double seconds = 0;
    bool dryRun = false;
    bool stopped = false;
    // The log, as the system's users read its path.
    std::string logPath;
    int exitStatus = 0;
};

// The summary as lines of text, without line ends.
std::vector<std::string> SummaryLines(const RunSummary& summary);

// The same figures as one JSON object on one line.
std::string SummaryJson(const RunSummary& summary);

} // namespace tavelin::cli
