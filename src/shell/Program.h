#pragma once

#include "shell/CommandLine.h"

#include <memory>
#include <string>

namespace tavelin {

class TfHelp;
class TfMain;

// The program's two windows, created in start-up order (the main window,
// then the hidden help window) and reachable through fMain and fHelp while
// they live.
class ProgramWindows {
public:
    ProgramWindows(CommandLine commandLine, std::string logFolder);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TfMain& Main() { return *m_main; }
    TfHelp& Help() { return *m_help; }

private:
    std::unique_ptr<TfMain> m_main;
    std::unique_ptr<TfHelp> m_help;
};

// Everything after the application object's start: the windows, the message
// loop until the program is told to end, the windows' end. Returns the exit
// code, which is 0.
int RunProgram(CommandLine commandLine, std::string logFolder);

} // namespace tavelin
