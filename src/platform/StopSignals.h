#pragma once

namespace tavelin {

// From this call on, the system's requests to end the program (on Linux
// SIGTERM, SIGINT and SIGHUP) no longer end it where it stands: they are
// noted, so that a run stops as after a click on Stop and the program then
// ends. Call once, at the start.
void CatchStopSignals();

// True once such a request has arrived; it stays true.
bool StopSignalReceived() noexcept;

} // namespace tavelin
