#include "run/RunState.h"

namespace tavelin {

bool StopRequested = false;
std::uint32_t LastPollTick = 0;
ActiveRun* CurrentRun = nullptr;

} // namespace tavelin
