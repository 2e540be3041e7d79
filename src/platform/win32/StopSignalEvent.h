#pragma once

#include <windows.h>

namespace tavelin::win32 {

// Set once a request to end the program has arrived, for a message loop that
// waits for it; null before CatchStopSignals.
HANDLE StopSignalEvent() noexcept;

// Notes a request to end the program that came as a window message (the end
// of the session, End Task): from now on StopSignalReceived() is true.
void NoteStopSignal() noexcept;

} // namespace tavelin::win32
