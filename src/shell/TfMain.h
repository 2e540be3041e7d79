#pragma once

#include "run/RunControl.h"
#include "run/RunWindow.h"
#include "shell/CommandLine.h"
#include "shell/ToolWindow.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavelin {

class AutoSizeLabel;

// The main window: the run's settings, its status display and its buttons.
// Runs go through RunControl; the window is what the run sees of the screen.
class TfMain : public ToolWindow, public RunWindow {
public:
    // The log of every run is written to logFolder (program syntax, with its
    // trailing backslash); the program passes ExeDir().
    TfMain(CommandLine commandLine, std::string logFolder);
    ~TfMain() override;

    void bGoClick();
    void bHelpClick();
    void bViewLogClick();

    // The run's state: FLog, FAutoRun and FTotalListedBytes.
    RunControl& Run() { return m_run; }
    // True until an activation finds "/autorun" in the first parameter.
    bool FFirstActivation = true;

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
    // The close box asks the program to end; the window stays as it is.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormActivate();

    AutoSizeLabel* lPath;
    QLineEdit* ePath;
    QPushButton* bGo;
    AutoSizeLabel* lStatus;
    AutoSizeLabel* lCompressFilesModified;
    QLineEdit* eDays;
    AutoSizeLabel* lDays;
    QCheckBox* cDoDecompress;
    AutoSizeLabel* lRecommend1;
    AutoSizeLabel* lRecommend2;
    QPushButton* bHelp;
    QCheckBox* cDoDefrag;
    AutoSizeLabel* lWildCard;
    QCheckBox* cDoCompress;
    QPushButton* bViewLog;
    AutoSizeLabel* lPercentCompressed;
    QProgressBar* pProgress;

    CommandLine m_commandLine;
    std::string m_caption;
    RunControl m_run;
};

// The program's main window while the program runs.
inline TfMain* fMain = nullptr;

} // namespace tavelin
