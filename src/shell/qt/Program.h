#pragma once

#include "shell/core/CommandLine.h"

#include <memory>
#include <string>

namespace tavelin {

class TfHelp;
class TfMain;

// The program's two windows, reachable through fMain and fHelp while they live.
class ProgramWindows {
public:
    ProgramWindows();
    // Both windows at once, in start-up order: the main window, then the
    // hidden help window.
    ProgramWindows(CommandLine commandLine, std::string logFolder);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    void CreateMain(CommandLine commandLine, std::string logFolder);
    void CreateHelp();
    // The help window first: the main window is the last to go.
    void Destroy();

    TfMain& Main() { return *m_main; }
    TfHelp& Help() { return *m_help; }

private:
    std::unique_ptr<TfMain> m_main;
    std::unique_ptr<TfHelp> m_help;
};

// Everything after the application object's start: the title, the windows,
// the message loop until the program is told to end, the windows' end.
// Returns the exit code, which is 0.
int RunProgram(CommandLine commandLine, std::string logFolder);

} // namespace tavelin
