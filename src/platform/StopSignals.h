#pragma once

namespace tavelin {

// From this call on, the system's requests to end the program (on Linux
// SIGTERM, SIGINT, SIGHUP and every other signal sent from outside whose
// default is to end the process, such as SIGUSR1, SIGQUIT or SIGXFSZ; on
// Windows the console's control events: Ctrl+C, Ctrl+Break, close, logoff
// and shutdown) no longer end it where it stands: they are noted, so that a
// run stops as after a click on Stop and the program then ends. SIGPIPE is
// ignored. Call once, at the start.
void CatchStopSignals();

// True once such a request has arrived; it stays true.
bool StopSignalReceived() noexcept;

} // namespace tavelin
