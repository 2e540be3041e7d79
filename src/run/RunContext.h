#pragma once

#include "platform/DateTime.h"
#include "run/DiskUsageTally.h"
#include "run/RunChoices.h"
#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <cstdint>
#include <memory>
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
    // Of those checked: changed (or, in a dry run, to be changed), left as
    // they were by choice, and failed.
    std::int64_t FilesCompressed = 0;
    std::int64_t FilesDecompressed = 0;
    std::int64_t FilesSkipped = 0;
    std::int64_t FilesFailed = 0;
    // Some estimate compressed samples of its file only.
    bool EstimateSampled = false;
};

// The status display as the pass keeps it between refreshes.
struct RunDisplay {
    std::string StatusLine1;
    std::string StatusLine2;
    std::string PercentText;
    std::int32_t ProgressValue = 0;
};

// Everything the runs of one main window share: the window, the stop
// request, the log, and the values of the run in progress. One run at a
// time; every member belongs to the window's thread (the pass's change
// workers see none of it).
struct RunContext {
    explicit RunContext(RunWindow& runWindow) noexcept : window(runWindow) {}

    // True once Stop was clicked in this run, or the program was asked to end.
    bool StopIsRequested() const noexcept;

    RunWindow& window;
    // Set by a click on Stop; every run starts with it false.
    bool StopRequested = false;
    // Tick of the stop poll's last pump; no run resets it.
    std::uint32_t LastPollTick = 0;
    // The run log of the last run that passed its input checks.
    RunLogLines FLog;

    // The values of the run in progress, set by the click on Go.
    RunChoices choices;
    // Where the steps count the bytes on disk, when the choices ask for it;
    // the one member the change workers share, under its own lock.
    std::unique_ptr<DiskUsageTally> diskUsage;
    LocalDateTime RunStart = 0;
    std::int32_t DayCount = 0;
    // 1 plus the sizes of all files listed by the current run.
    std::int64_t FTotalListedBytes = 1;
    // The files listed by the current run.
    std::int64_t FilesListed = 0;
    std::uint32_t LastRefreshTick = 0;
    RunCounters counters;
    RunDisplay display;
};

// The context of the run in progress, for the listing's plain functions,
// which take no argument; null between runs.
RunContext* ActiveRun() noexcept;

// Makes a context the active run's for its lifetime.
class ActiveRunScope {
public:
    explicit ActiveRunScope(RunContext& run) noexcept;
    ~ActiveRunScope();
    ActiveRunScope(const ActiveRunScope&) = delete;
    ActiveRunScope& operator=(const ActiveRunScope&) = delete;
};

} // namespace tavelin
