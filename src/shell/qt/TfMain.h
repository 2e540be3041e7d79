#pragma once

#include "run/RunWindow.h"
#include "shell/core/CommandLine.h"
#include "shell/core/MainWindowCore.h"
#include "shell/qt/ToolWindow.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavelin {

class AutoSizeLabel;

// The main window in Qt: the controls of the main window's table, what the
// run sees of the screen, and the events that drive the window's core.
class TfMain : public ToolWindow, public RunWindow {
public:
    // The log of every run is written to logFolder (program syntax, with its
    // trailing backslash); the program passes ExeDir().
    TfMain(CommandLine commandLine, std::string logFolder);
    ~TfMain() override;

    MainWindowCore& Core() { return m_core; }

    std::string Caption() const override;
    void SetCaption(std::string_view text) override;
    std::string StatusText() const override;
    void SetStatusText(std::string_view text) override;
    std::string PercentText() const override;
    void SetPercentText(std::string_view text) override;
    int Progress() const override;
    void SetProgress(int position) override;
    std::string GoCaption() const override;
    void SetGoCaption(std::string_view text) override;
    void SetControlEnabled(RunControlId control, bool enabled) override;
    std::string PathText() const override;
    std::string DaysText() const override;
    bool DoCompress() const override;
    bool DoDecompress() const override;
    bool DoDefrag() const override;
    void ShowErrorBox(std::string_view message, std::string_view caption) override;
    void PumpMessages() override;
    void Terminate() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    template <typename Control> Control* control(const char* name) const;

    AutoSizeLabel* lStatus;
    QLineEdit* ePath;
    QPushButton* bGo;
    QLineEdit* eDays;
    QCheckBox* cDoDecompress;
    QPushButton* bHelp;
    QCheckBox* cDoDefrag;
    QCheckBox* cDoCompress;
    QPushButton* bViewLog;
    AutoSizeLabel* lPercentCompressed;
    QProgressBar* pProgress;

    std::string m_caption;
    MainWindowCore m_core;
};

// The program's main window while the program runs.
inline TfMain* fMain = nullptr;

} // namespace tavelin
