#include "platform/InterruptedRuns.h"
#include "platform/Paths.h"
#include "platform/StopSignals.h"
#include "platform/win32/Utf16.h"
#include "shell/core/CommandLine.h"
#include "shell/core/WindowProgram.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all, what a run cut short by a kill or a power loss left changed.
    tavelin::RepairInterruptedRuns();
    tavelin::CatchStopSignals();
    return tavelin::RunWindowProgram(
        tavelin::CommandLine::OfWholeLine(tavelin::win32::Utf8FromUtf16(GetCommandLineW())),
        tavelin::ExeDir());
}
