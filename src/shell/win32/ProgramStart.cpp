#include "shell/win32/ProgramStart.h"

#include "platform/InterruptedRuns.h"
#include "platform/Paths.h"
#include "platform/StopSignals.h"
#include "platform/win32/Utf16.h"
#include "shell/core/CommandLine.h"
#include "shell/core/WindowProgram.h"

#include <windows.h>

namespace tavelin::win32 {

int StartTavelin() {
    // First of all, what a run cut short by a kill or a power loss left changed.
    RepairInterruptedRuns();
    CatchStopSignals();
    return RunWindowProgram(CommandLine::OfWholeLine(Utf8FromUtf16(GetCommandLineW())), ExeDir());
}

} // namespace tavelin::win32
