#include "run/RunControl.h"

#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/PathAnchor.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/StopSignals.h"
#include "platform/WriterLock.h"
#include "run/FilePass.h"
#include "run/InputChecks.h"
#include "run/ListingPhase.h"
#include "run/PrintableText.h"
#include "run/RunFigures.h"
#include "run/RunLog.h"
#include "run/RunServices.h"
#include "run/RunTexts.h"
#include "run/Ticks.h"

#include <cstdio>
#include <optional>

namespace tavelin {

namespace {

// A click on Go this soon after a run's end was aimed at Stop: the button
// changed under the pointer.
constexpr std::uint32_t kLateClickMs = 500;

// The controls the run disables, in the order they are locked and unlocked.
constexpr RunControlId kInputs[] = {RunControlId::cDoCompress, RunControlId::cDoDecompress,
                                    RunControlId::cDoDefrag, RunControlId::ePath,
                                    RunControlId::eDays};

std::optional<std::int32_t> ParsedDayCount(const std::string& text) {
    try {
        return ParseInt32(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

RunControl::RunControl(RunWindow& window, std::string logFolder)
    : context(window), m_window(window), m_logFolder(std::move(logFolder)) {}

std::string RunControl::LogFilePath() const {
    return m_logFolder + kLogFileName;
}

void RunControl::bGoClick() {
    if (m_window.GoCaption() == kStopCaption) {
        m_window.SetGoCaption(kGoCaption);
        context.StopRequested = true;
        return;
    }
    // After Stop the button reads "Go" again while the run winds down; a
    // click then must not start a second run inside the first.
    if (ActiveRun() != nullptr) {
        return;
    }
    if (m_runEndTick && TicksSince(*m_runEndTick) < kLateClickMs) {
        return;
    }
    PerformRun();
}

void RunControl::PerformRun() {
    context.RunStart = RunServices::Current().LocalNow();
    m_window.SetProgress(0);
    context.LastRefreshTick = RunTicks();
    context.FTotalListedBytes = 1;
    context.counters = {};
    context.StopRequested = false;

    const std::string pathMask = m_window.PathText();
    const std::string DriveSpec = DriveSpecOf(pathMask);
    if (!IsRunnablePath(pathMask)) {
        m_window.ShowErrorBox(kPathError, kErrorBoxCaption);
        return;
    }
    const auto dayCount = ParsedDayCount(m_window.DaysText());
    if (!dayCount) {
        m_window.ShowErrorBox(kDaysError, kErrorBoxCaption);
        return;
    }
    context.DayCount = *dayCount;
    context.choices.compress = m_window.DoCompress();
    context.choices.decompress = m_window.DoDecompress();
    // Every file's step would fail alike: the run is refused once instead.
    const bool listingWanted = m_window.DoCompress() || m_window.DoDecompress();
    const bool volumeRefused =
        listingWanted && !RunServices::Current().VolumeCompresses(PathDirPart(pathMask));
    if (volumeRefused && !FAutoRun) {
        m_window.ShowErrorBox(kVolumeError, kErrorBoxCaption);
        return;
    }

    // Two runs writing one log would replace each other's: the second one
    // is refused before it changes anything, the log and the window's too.
    const WriterLock logLock(LogFilePath());
    if (logLock.HeldElsewhere()) {
        RefuseWhileTheLogIsBusy();
        return;
    }
    if (volumeRefused) {
        RefuseTheVolumeUnattended(pathMask);
        return;
    }
    LockControls();
    const ActiveRunScope activeScope(context);
    {
        // Below the folder typed, nothing is trusted: every path the run
        // takes there is followed from the folder as it is now.
        const PathAnchor anchor(PathDirPart(pathMask));
        const auto FileList = std::make_shared<TStringList>();
        FLog.Clear();
        AddRepairedFiles(FLog);
        BeginRunLog(FLog, LogFilePath());
        if (!listingWanted || !ListingFailed({&pathMask, 1}, *FileList, m_window, FLog)) {
            PassAndDefrag(FileList, DriveSpec);
        }
        AddSummary();
        if (const auto failure = SaveRunLog(FLog, LogFilePath(), m_window); failure && FAutoRun)
            ReportUnattendedFailure(kSaveFailedReport + LogFilePath() + ": " + *failure);
    }
    // Clicks made while the run was still busy are taken now, while it is
    // still the active run and the other controls are still disabled: a
    // late Stop must not become a new Go once the run is over.
    m_window.PumpMessages();
    UnlockControls();
    m_runEndTick = RunTicks();
    if (FAutoRun || StopSignalReceived()) {
        m_window.Terminate();
    }
}

void RunControl::RefuseWhileTheLogIsBusy() {
    if (!FAutoRun) {
        m_window.ShowErrorBox(kLogBusyError, kErrorBoxCaption);
        return;
    }
    // No one is there to close a box: the program ends at once.
    ReportUnattendedFailure(kLogBusyReport + LogFilePath());
    m_window.Terminate();
}

void RunControl::RefuseTheVolumeUnattended(const std::string& pathMask) {
    std::string shown;
    AppendPrintable(shown, pathMask);
    FLog.Clear();
    AddRepairedFiles(FLog);
    FLog.AddJoined(kVolumeError, shown);
    ReportUnattendedFailure(kVolumeReport + shown);
    if (const auto failure = SaveRunLog(FLog, LogFilePath(), m_window))
        ReportUnattendedFailure(kSaveFailedReport + LogFilePath() + ": " + *failure);
    m_window.Terminate();
}

void RunControl::ReportUnattendedFailure(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    m_exitCode = 1;
}

void RunControl::PassAndDefrag(std::shared_ptr<const TStringList> FileList,
                               const std::string& DriveSpec) {
    RunDisplay& display = context.display;
    display = {m_window.Caption(), m_window.StatusText(), m_window.PercentText(),
               m_window.Progress()};
    RunFilePass(std::move(FileList), context);

    m_window.SetCaption(display.StatusLine1);
    m_window.SetStatusText(display.StatusLine2);
    m_window.SetPercentText(display.PercentText);
    m_window.SetProgress(100);

    if (m_window.DoDefrag() && !context.StopIsRequested()) {
        m_window.SetCaption(kLaunchingDefragmenter);
        m_window.SetStatusText(kWaiting);
        FLog.AddJoined(kLaunchingDefragmenter, kWaiting);
        ShellOpen("defrag", DriveSpec + " -f");
    }
}

void RunControl::AddSummary() {
    FLog.Add(PercentLine(context.counters));
    const std::string summary = SummaryLine(context.counters);
    m_window.SetStatusText(summary);
    m_window.SetCaption(kDone);
    FLog.AddJoined(kDone, summary);
}

void RunControl::LockControls() {
    m_window.SetControlEnabled(RunControlId::bViewLog, false);
    m_window.SetControlEnabled(RunControlId::bHelp, false);
    m_window.SetGoCaption(kStopCaption);
    m_window.SetControlEnabled(RunControlId::bGo, true);
    for (const RunControlId input : kInputs) {
        m_window.SetControlEnabled(input, false);
    }
}

void RunControl::UnlockControls() {
    m_window.SetGoCaption(kGoCaption);
    m_window.SetControlEnabled(RunControlId::bViewLog, true);
    m_window.SetControlEnabled(RunControlId::bHelp, true);
    for (const RunControlId input : kInputs) {
        m_window.SetControlEnabled(input, true);
    }
    m_window.SetProgress(0);
}

void RunControl::bViewLogClick() {
    const std::string logFilePath = LogFilePath();
    if (IsExistingFile(logFilePath)) {
        m_window.SetStatusText(kWaiting);
        m_window.SetCaption(kOpeningLog);
        ShellOpen("notepad", logFilePath);
    } else {
        m_window.ShowErrorBox(kNoLogError, kErrorBoxCaption);
    }
}

} // namespace tavelin
