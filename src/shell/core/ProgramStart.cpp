/*
 * Runs the program's windows from start to end through the shell, in a fixed order.
 */
#include "shell/core/ProgramStart.h"

namespace tavelin {

int RunInStartUpOrder(ProgramShell& shell) {
    shell.SetApplicationTitle(kApplicationTitle);
    shell.CreateMainWindow();
    shell.CreateHiddenHelpWindow();
    shell.RunMessageLoop();
    // Read before DestroyWindows, since the exit code comes from the main window's run.
    const int exitCode = shell.ExitCode();
    shell.DestroyWindows();
    return exitCode;
}

} // namespace tavelin
