#include "run/ListingFunctions.h"
#include "run/RunState.h"
#include "run/Ticks.h"

namespace tavelin {

namespace {
constexpr std::uint32_t kPollPumpIntervalMs = 50;
}

bool RunStopPoll() {
    const bool goOn = !StopRequested;
    if (TicksSince(LastPollTick) > kPollPumpIntervalMs) {
        if (CurrentRun != nullptr) {
            CurrentRun->window.PumpMessages();
        }
        LastPollTick = TickCount();
    }
    return goOn;
}

} // namespace tavelin
