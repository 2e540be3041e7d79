#pragma once

#include "run/RunWindow.h"
#include "shell/core/CommandLine.h"
#include "shell/core/MainWindowCore.h"

#include <string>
#include <string_view>

namespace tavelin {

class TfMain;

// The program's main window while the program runs. Each shell's TfMain is a
// MainWindow shown with its widget library.
inline TfMain* fMain = nullptr;

// The main window as the run sees it, whatever widget library shows it: the
// caption, and the run's other calls on the controls of the main window's
// table, by their names there; and the window's core, which its events drive.
// The shell's window does what is left to its library: the few operations on
// one control, the progress bar, the error box, the message pump and the end.
class MainWindow : public RunWindow {
public:
    // The log of every run is written to logFolder (program syntax, with its
    // trailing backslash); the program passes ExeDir().
    MainWindow(CommandLine commandLine, std::string logFolder);

    MainWindowCore& Core() { return m_core; }

    std::string Caption() const final;
    void SetCaption(std::string_view text) final;
    std::string StatusText() const final;
    void SetStatusText(std::string_view text) final;
    std::string PercentText() const final;
    void SetPercentText(std::string_view text) final;
    std::string GoCaption() const final;
    void SetGoCaption(std::string_view text) final;
    void SetControlEnabled(RunControlId control, bool enabled) final;
    std::string PathText() const final;
    std::string DaysText() const final;
    bool DoCompress() const final;
    bool DoDecompress() const final;
    bool DoDefrag() const final;

protected:
    // Shows the text in the window's caption bar.
    virtual void ShowCaption(std::string_view text) = 0;
    // The text of a label, an edit or a button of the table.
    virtual std::string ControlText(std::string_view control) const = 0;
    // A label is made as wide as its new text.
    virtual void SetControlText(std::string_view control, std::string_view text) = 0;
    virtual bool IsControlChecked(std::string_view control) const = 0;
    virtual void EnableControl(std::string_view control, bool enabled) = 0;

private:
    std::string m_caption;
    MainWindowCore m_core;
};

} // namespace tavelin
