#include "run/ListingFunctions.h"

#include "platform/FileAttributes.h"
#include "run/RunContext.h"
#include "run/Ticks.h"

namespace tavelin {

namespace {

constexpr std::uint32_t kPollPumpIntervalMs = 50;

} // namespace

bool RunFileFilter(std::int32_t /*attrSet*/, const TSearchRec& entry) {
    if ((entry.EntryAttributes & (faDirectory | faSysFile)) != 0) {
        return false;
    }
    if (RunContext* run = ActiveRun())
        run->FTotalListedBytes += entry.EntrySize;
    return true;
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
