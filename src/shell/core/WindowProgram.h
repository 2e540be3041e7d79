#pragma once

#include "shell/core/CommandLine.h"

#include <string>

namespace tavelin {

// The window program after its start: the application's title, the windows,
// the message loop until the program is told to end, the windows' end, in
// start-up order (RunInStartUpOrder). The log of every run goes to
// logFolder: ExeDir(), or DefaultLogFolder() once installed. Returns the
// exit code (0, or 1 after an unattended run that failed, see
// RunInStartUpOrder). Each shell runs it with its widget library.
int RunWindowProgram(CommandLine commandLine, std::string logFolder);

} // namespace tavelin
