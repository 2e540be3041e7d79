#pragma once

#include <string_view>

namespace tavelin {

// What the program's start needs of a widget library.
class ProgramShell {
public:
    virtual ~ProgramShell() = default;
    virtual void SetApplicationTitle(std::string_view title) = 0;
    // The first window created, so it becomes the application's main window;
    // its creation runs FormCreate.
    virtual void CreateMainWindow() = 0;
    virtual void CreateHiddenHelpWindow() = 0;
    // Shows the main window, then handles window messages until the
    // application is told to terminate.
    virtual void RunMessageLoop() = 0;
    // After the message loop, while the windows still exist: the exit code
    // the main window's run left (RunControl::ExitCode).
    virtual int ExitCode() = 0;
    // Destroys both windows; the main window's end runs FormDestroy.
    virtual void DestroyWindows() = 0;
};

// The application's title, shown on its taskbar button and its error boxes.
inline constexpr std::string_view kApplicationTitle = "Tavelin";

// The program from its windows' start to their end, in the order the
// program has always started; returns the exit code: 0, or 1 when an
// unattended run failed to save its log or found another run writing it.
int RunInStartUpOrder(ProgramShell& shell);

} // namespace tavelin
