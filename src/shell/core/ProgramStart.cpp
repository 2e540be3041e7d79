#include "shell/core/ProgramStart.h"

namespace tavelin {

int RunProgram(ProgramShell& shell) {
    shell.SetApplicationTitle(kApplicationTitle);
    shell.CreateMainWindow();
    shell.CreateHiddenHelpWindow();
    shell.RunMessageLoop();
    shell.DestroyWindows();
    return 0;
}

} // namespace tavelin
