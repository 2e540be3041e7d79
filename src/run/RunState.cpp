/*
 * Defines the run's shared state; a stop counts once Stop was clicked or a stop signal arrived.
 */
#include "run/RunState.h"

#include "platform/StopSignals.h"

namespace tavelin {

bool StopRequested = false;
std::uint32_t LastPollTick = 0;
ActiveRun* CurrentRun = nullptr;

bool StopIsRequested() noexcept {
    return StopRequested || StopSignalReceived();
}

} // namespace tavelin
