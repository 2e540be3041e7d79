#include "shell/core/ProgramStart.h"

namespace tavelin {

int RunInStartUpOrder(ProgramShell& shell) {
    shell.SetApplicationTitle(kApplicationTitle);
    shell.CreateMainWindow();
    shell.CreateHiddenHelpWindow();
    shell.RunMessageLoop();
    shell.DestroyWindows();
    return 0;
}

} // namespace tavelin
