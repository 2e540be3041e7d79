#include "platform/StopSignals.h"

#include "platform/win32/StopSignalEvent.h"

#include <atomic>

namespace tavelin {

namespace {

std::atomic<bool> received{false};
HANDLE stopEvent = nullptr;

// Console control events come on a thread of their own. Ctrl+C and
// Ctrl+Break are answered at once; after a close, logoff or shutdown event
// the system ends the process as soon as the handler returns, so it never
// returns: the process ends when the run has wound down and the log is
// saved, or when the system's time for it is up.
BOOL WINAPI noteConsoleEvent(DWORD event) {
    win32::NoteStopSignal();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

void CatchStopSignals() {
    if (stopEvent == nullptr)
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A process started in a new process group has Ctrl+C turned off.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

bool StopSignalReceived() noexcept {
    return received.load();
}

namespace win32 {

HANDLE StopSignalEvent() noexcept {
    return stopEvent;
}

void NoteStopSignal() noexcept {
    received.store(true);
    if (stopEvent != nullptr)
        SetEvent(stopEvent);
}

} // namespace win32

} // namespace tavelin
