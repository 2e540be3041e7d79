#include "run/ListingFunctions.h"

#include "platform/FileAttributes.h"
#include "run/RunState.h"
#include "run/Ticks.h"

namespace tavelin {

namespace {

constexpr std::uint32_t kPollPumpIntervalMs = 50;

} // namespace

bool RunFileFilter(std::int32_t /*attrSet*/, const TSearchRec& entry) {
    if ((entry.EntryAttributes & (faDirectory | faSysFile)) != 0) {
        return false;
    }
    if (CurrentRun != nullptr) {
        CurrentRun->totalListedBytes += entry.EntrySize;
    }
    return true;
}

bool RunStopPoll() {
    const bool goOn = !StopIsRequested();
    if (TicksSince(LastPollTick) > kPollPumpIntervalMs) {
        if (CurrentRun != nullptr) {
            CurrentRun->window.PumpMessages();
        }
        LastPollTick = RunTicks();
    }
    return goOn;
}

} // namespace tavelin
