#pragma once

#include "run/RunControl.h"
#include "run/RunWindow.h"
#include "shell/core/CommandLine.h"

#include <string>

namespace tavelin {

// The help window as the main window reaches it.
class HelpWindow {
public:
    virtual ~HelpWindow() = default;
    // Shows the window if it is hidden and brings it to the front; returns at once.
    virtual void ShowInFront() = 0;
};

// The program's help window while the program runs.
inline HelpWindow* fHelp = nullptr;

// What the main window does that no widget library decides: its start, its
// unattended start at the first activation, its end, and what its buttons and
// its close box do. The main window (MainWindow) owns one and is what the
// run sees of the screen; the widget library's window calls it from its events.
class MainWindowCore {
public:
    // The log of every run goes to logFolder (program syntax, with its
    // trailing backslash); the program passes ExeDir().
    MainWindowCore(RunWindow& window, CommandLine commandLine, std::string logFolder);

    // Once, when the window and all its controls exist.
    void FormCreate();
    // Each time the window becomes the program's active window.
    void FormActivate();
    // Once, when the window is being destroyed, while its controls still exist.
    void FormDestroy();

    void bGoClick();
    void bHelpClick();
    void bViewLogClick();
    // The close box asks the program to end; the window stays as it is.
    void CloseBoxClicked();

    // The window's run, with its state: FLog, FAutoRun and FTotalListedBytes.
    RunControl& Run() { return m_run; }
    // True until an activation finds "/autorun" in the first parameter.
    bool FFirstActivation = true;

private:
    RunWindow& m_window;
    CommandLine m_commandLine;
    RunControl m_run;
};

} // namespace tavelin
