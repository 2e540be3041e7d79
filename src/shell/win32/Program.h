#pragma once

#include "shell/core/CommandLine.h"

#include <string>

namespace tavelin::win32 {

class TfMain;

// The program's main window while the program runs.
inline TfMain* fMain = nullptr;

// Everything after the program's start: the application window and its
// title, the windows, the message loop until the program is told to end,
// the windows' end. Returns the exit code, which is 0.
int RunProgram(CommandLine commandLine, std::string logFolder);

} // namespace tavelin::win32
