/*
 * Tells the listing whether to go on, pumping window events at most about every 50 ms.
 */
#include "run/ListingFunctions.h"
#include "run/RunState.h"
#include "run/Ticks.h"

namespace tavelin {

namespace {
constexpr std::uint32_t kPollPumpIntervalMs = 50;
}

bool RunStopPoll() {
    // Read before the pump, so a Stop clicked during this pump is seen on the next call.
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
