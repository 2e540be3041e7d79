#pragma once

#include "run/RunContext.h"
#include "run/RunWindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavelin {

class TStringList;

// The main window's run: Go, Stop and View Log, with the state they share.
// One instance per main window; one run at a time.
class RunControl {
public:
    // The log is written to logFolder (program syntax, trailing backslash)
    // + "Tavelin.log"; the program passes ExeDir(), or its installed log folder.
    RunControl(RunWindow& window, std::string logFolder);
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Starts a run, or, while the Go button reads "Stop", asks it to stop.
    // A click within half a second of a run's end starts nothing: it was
    // meant for the button as it read "Stop".
    void bGoClick();
    void bViewLogClick();

    std::string LogFilePath() const;
    // The program's exit code: 0, or 1 once an unattended run could not
    // save its log, did not start because another run was writing it, or
    // was refused because the folder's volume cannot compress.
    int ExitCode() const { return m_exitCode; }

    // The state the window's runs share.
    RunContext context;
    // The run log of the last run that passed its input checks.
    RunLogLines& FLog = context.FLog;
    // 1 plus the sizes of all files listed by the current run.
    std::int64_t& FTotalListedBytes = context.FTotalListedBytes;
    // Set by the unattended start; the end of a run then asks to terminate.
    bool FAutoRun = false;

private:
    void PerformRun();
    void PassAndDefrag(std::shared_ptr<const TStringList> FileList, const std::string& DriveSpec);
    void AddSummary();
    void LockControls();
    void UnlockControls();
    void RefuseWhileTheLogIsBusy();
    // An unattended run on a volume that cannot compress: its one line in
    // the log and on standard error, the log saved, and the program ends.
    void RefuseTheVolumeUnattended(const std::string& pathMask);
    // Tells whoever started an unattended run, on standard error, why it failed.
    void ReportUnattendedFailure(const std::string& line);

    RunWindow& m_window;
    std::string m_logFolder;
    int m_exitCode = 0;
    // The tick the last run ended at, if one has.
    std::optional<std::uint32_t> m_runEndTick;
};

} // namespace tavelin
