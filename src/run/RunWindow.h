#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// The controls of the main window that the run locks and unlocks.
enum class RunControlId {
    bViewLog,
    bHelp,
    bGo,
    cDoCompress,
    cDoDecompress,
    cDoDefrag,
    ePath,
    eDays
};

// What the run needs of the main window. The window implements it; nothing
// below the shell knows which window library is behind it.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // Status line 1.
    virtual std::string Caption() const = 0;
    virtual void SetCaption(std::string_view text) = 0;
    // Status line 2 (lStatus).
    virtual std::string StatusText() const = 0;
    virtual void SetStatusText(std::string_view text) = 0;
    // The percentage line (lPercentCompressed).
    virtual std::string PercentText() const = 0;
    virtual void SetPercentText(std::string_view text) = 0;
    // The progress bar, 0 to 100.
    virtual int Progress() const = 0;
    virtual void SetProgress(int position) = 0;

    virtual std::string GoCaption() const = 0;
    virtual void SetGoCaption(std::string_view text) = 0;
    virtual void SetControlEnabled(RunControlId control, bool enabled) = 0;

    // Inputs: the two edits and the three switches.
    virtual std::string PathText() const = 0;
    virtual std::string DaysText() const = 0;
    virtual bool DoCompress() const = 0;
    virtual bool DoDecompress() const = 0;
    virtual bool DoDefrag() const = 0;

    // Shows the message with one OK button; returns once the user closed it.
    virtual void ShowErrorBox(std::string_view message, std::string_view caption) = 0;
    // Handles every pending window event, never waits; handlers (a click on
    // Stop, too) run inside this call.
    virtual void PumpMessages() = 0;
    // Asks the application to end once control returns to its event loop.
    virtual void Terminate() = 0;
};

} // namespace tavelin
