/*
 * Supplies GatherFileList's three callbacks, which take no run argument and reach the run in
 * progress through ActiveRun(): a file filter that also counts what it accepts, a folder filter,
 * and a stop poll that pumps the window's messages. With no active run, both filters turn away
 * only folders and system files, and the poll always goes on.
 */
#include "run/ListingFunctions.h"

#include "platform/FileAttributes.h"
#include "platform/WildcardMatches.h"
#include "run/RunContext.h"
#include "run/Ticks.h"

#include <algorithm>

namespace tavelin {

namespace {

constexpr std::uint32_t kPollPumpIntervalMs = 50;

bool isExcluded(const RunContext& run, std::string_view name) {
    return std::ranges::any_of(run.choices.excludes, [name](const std::string& pattern) {
        return WildcardMatches(pattern, name);
    });
}

} // namespace

bool RunFileFilter(std::int32_t /*attrSet*/, const TSearchRec& entry) {
    if ((entry.EntryAttributes & (faDirectory | faSysFile)) != 0) {
        return false;
    }
    if (RunContext* run = ActiveRun()) {
        if (isExcluded(*run, entry.EntryName))
            return false;
        // Only files that get past the exclusions are counted into the progress total.
        run->FTotalListedBytes += entry.EntrySize;
        ++run->FilesListed;
    }
    return true;
}

bool RunFolderFilter(std::int32_t /*attrSet*/, const TSearchRec& entry) {
    const RunContext* run = ActiveRun();
    return run == nullptr || !isExcluded(*run, entry.EntryName);
}

bool RunStopPoll() {
    RunContext* run = ActiveRun();
    if (run == nullptr)
        return true;
    const bool goOn = !run->StopIsRequested();
    if (TicksSince(run->LastPollTick) > kPollPumpIntervalMs) {
        run->window.PumpMessages();
        run->LastPollTick = RunTicks();
    }
    return goOn;
}

} // namespace tavelin
