#include "platform/StopSignals.h"

namespace tavelin {

// A Windows program with windows is asked to end through its windows.
void CatchStopSignals() {}

bool StopSignalReceived() noexcept {
    return false;
}

} // namespace tavelin
