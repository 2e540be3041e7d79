#include "run/FilePass.h"

#include "platform/FileAttributes.h"
#include "run/ChangesAhead.h"
#include "run/FileDecision.h"
#include "run/FileLines.h"
#include "run/FileStep.h"
#include "run/PrintableText.h"
#include "run/RunFigures.h"
#include "run/RunServices.h"
#include "run/RunTexts.h"
#include "run/Ticks.h"

#include <optional>

namespace tavelin {

namespace {

// Changing a larger file takes long enough to show it first.
constexpr std::int64_t kRefreshBeforeChangeBytes = 2048000;
constexpr std::uint32_t kRefreshIntervalMs = 5000;
// The window answers within this, also while the pass waits for a change.
constexpr std::uint32_t kPumpIntervalMs = 50;

FileLineKind lineOf(FileChange change, StepOutcome outcome = StepOutcome::Changed) {
    const bool compress = change == FileChange::Compress;
    switch (outcome) {
    case StepOutcome::Changed:
    case StepOutcome::Stopped:
        break;
    case StepOutcome::WouldChange:
        return compress ? FileLineKind::WouldCompress : FileLineKind::WouldDecompress;
    case StepOutcome::Incompressible:
        return FileLineKind::SkippedIncompressible;
    }
    return compress ? FileLineKind::Compressing : FileLineKind::Decompressing;
}

class FilePass {
public:
    FilePass(const TStringList& fileList, RunContext& run)
        : m_fileList(fileList), m_run(run), m_window(run.window), m_log(run.FLog),
          m_lastIndex(std::to_string(static_cast<std::int64_t>(fileList.Count()) - 1)),
          m_changes(fileList,
                    FileDecider{run.RunStart, run.DayCount, run.choices.compress,
                                run.choices.decompress, run.choices.minSize},
                    RunServices::Current().FilesInFlight(), m_room,
                    StepMeasures{run.choices.dryRun, run.choices.skipIncompressible,
                                 run.diskUsage.get()}),
          m_lastPumpTick(RunTicks()) {}

    void Run() {
        m_log.Reserve(m_log.Count() + m_fileList.Count() + 1);
        std::size_t index = 0;
        for (; index < m_fileList.Count(); ++index) {
            NoteStop();
            // The files whose step had started when Stop was seen are
            // taken and logged before the pass ends: none is changed unlogged.
            if (m_stopSeen && (!m_lastStarted || index > *m_lastStarted))
                break;
            Step(index);
            ++m_run.counters.FilesChecked;
            PumpIfDue();
        }
        // A change cut short by the Stop leaves its file to the next run, as
        // the files not reached are: the pass has not finished either way.
        if (index < m_fileList.Count() || m_changeStopped)
            m_log.Add(kCancelled);
        UpdateFigures();
    }

private:
    void Step(std::size_t index) {
        const std::string path = m_fileList.Strings(index);
        const TCustomSearchRecObj& record = *m_fileList.Objects(index);
        const ChangesAhead::Decision decision = m_changes.Next();
        if (decision.timeError != 0) {
            ShowError(index, path, SystemStatus::Failure(decision.timeError));
            return;
        }
        const bool readOnly = (record.ListedAttributes & faReadOnly) != 0;
        const std::int64_t fileSize = record.ListedSize;
        if (decision.change == FileChange::None) {
            const auto showNoAction = [&] {
                ShowAndLog(index,
                           decision.belowMinimum ? FileLineKind::SkippedBelowMinimum
                                                 : FileLineKind::NoAction,
                           path);
                if (RefreshIsDue())
                    RefreshDisplay();
            };
            // The window's runs make a read-only file writable during its
            // step even when it needs no change; one that needs nothing else
            // is never opened.
            if (!readOnly || !m_run.choices.openUnchangedReadOnly) {
                showNoAction();
            } else if (const FileStepResult result =
                           RunFileStep(m_fileList, index, FileChange::None, m_room,
                                       {.opened = {}, .ready = showNoAction});
                       !result.Succeeded()) {
                ShowError(index, path, result.status);
                return;
            }
            if (decision.belowMinimum)
                ++m_run.counters.FilesSkipped;
            if ((record.ListedAttributes & faCompressed) != 0)
                m_run.counters.CompressedBytes += fileSize;
        } else {
            // A dry run's line, and one that may be skipped, tell what the
            // step came to, so they wait for it.
            const bool lineWaitsForStep = m_run.choices.dryRun || m_run.choices.skipIncompressible;
            // A read-only file's line waits until it is known to be the file listed.
            if (readOnly && !lineWaitsForStep) {
                if (const SystemStatus opened = m_changes.WaitForOpening(m_pumpWhileWaiting);
                    opened.Failed()) {
                    ShowError(index, path, opened);
                    return;
                }
            }
            // The step itself runs ahead on a worker; the pass shows and logs
            // it in its turn, and takes its outcome.
            if (!lineWaitsForStep) {
                ShowAndLog(index, lineOf(decision.change), path);
                if (fileSize > kRefreshBeforeChangeBytes || RefreshIsDue())
                    RefreshDisplay();
            }
            const FileStepResult result = m_changes.WaitForChange(m_pumpWhileWaiting);
            if (!result.Succeeded()) {
                ShowError(index, path, result.status);
                return;
            }
            if (lineWaitsForStep) {
                ShowAndLog(index, lineOf(decision.change, result.outcome), path);
                if (RefreshIsDue())
                    RefreshDisplay();
            }
            m_run.counters.EstimateSampled |= result.estimateSampled;
            if (result.outcome == StepOutcome::Stopped) {
                m_changeStopped = true;
                // Counted as it stands, its mark as it was: it is no failure.
                if ((record.ListedAttributes & faCompressed) != 0)
                    m_run.counters.CompressedBytes += fileSize;
            } else if (result.outcome == StepOutcome::Incompressible) {
                ++m_run.counters.FilesSkipped;
            } else if (decision.change == FileChange::Compress) {
                m_run.counters.CompressedBytes += fileSize;
                m_run.counters.NewlyCompressedBytes += fileSize;
                ++m_run.counters.FilesCompressed;
            } else {
                m_run.counters.NewlyDecompressedBytes += fileSize;
                ++m_run.counters.FilesDecompressed;
            }
        }
        m_run.counters.CheckedBytes += fileSize;
        m_figuresDue = true;
    }

    void ShowError(std::size_t index, std::string_view path, SystemStatus failure) {
        ++m_run.counters.FilesFailed;
        ShowAndLog(index, FileLineKind::Error, path, failure.Code());
        if (RefreshIsDue())
            RefreshDisplay();
    }

    // The status lines as the next refresh shows them, and the log's line
    // for the file, which says the same.
    void ShowAndLog(std::size_t index, FileLineKind kind, std::string_view path,
                    std::uint32_t errorCode = 0) {
        AssignFileCaption(m_run.display.StatusLine1, index, m_lastIndex, kind, errorCode);
        m_run.display.StatusLine2.clear();
        AppendPrintable(m_run.display.StatusLine2, path);
        m_log.AddFileLine(index, kind, errorCode);
    }

    bool RefreshIsDue() const { return TicksSince(m_run.LastRefreshTick) > kRefreshIntervalMs; }

    // The percentage and the progress follow the counters of the last file that
    // succeeded. They are only seen at a refresh or at the end of the pass, so
    // they are worked out then rather than for each of millions of files.
    void UpdateFigures() {
        if (!m_figuresDue)
            return;
        m_run.display.PercentText = PercentLine(m_run.counters);
        m_run.display.ProgressValue = ProgressPosition(m_run.counters, m_run.FTotalListedBytes);
        m_figuresDue = false;
    }

    void RefreshDisplay() {
        UpdateFigures();
        m_window.SetCaption(m_run.display.StatusLine1);
        m_window.SetStatusText(m_run.display.StatusLine2);
        m_window.SetPercentText(m_run.display.PercentText);
        m_window.SetProgress(m_run.display.ProgressValue);
        Pump();
        m_run.LastRefreshTick = m_lastPumpTick;
    }

    // Between refreshes the window is still pumped, so that it repaints and
    // a click on Stop is seen at once; its texts change only at a refresh.
    void PumpIfDue() {
        if (TicksSince(m_lastPumpTick) > kPumpIntervalMs)
            Pump();
    }

    void Pump() {
        m_window.PumpMessages();
        m_lastPumpTick = RunTicks();
        // A Stop clicked in the pump starts no further step from now on.
        NoteStop();
    }

    void NoteStop() {
        if (!m_stopSeen && m_run.StopIsRequested()) {
            m_stopSeen = true;
            m_lastStarted = m_changes.StopStarting();
        }
    }

    const TStringList& m_fileList;
    RunContext& m_run;
    RunWindow& m_window;
    RunLogLines& m_log;
    const std::string m_lastIndex;
    // Before m_changes, whose steps use it.
    DecompressionRoom m_room;
    ChangesAhead m_changes;
    std::uint32_t m_lastPumpTick;
    // What the pass does while it waits for a step. A stop signal is seen
    // between pumps too, so that a long change under way stops sooner.
    const std::function<void()> m_pumpWhileWaiting = [this] {
        PumpIfDue();
        NoteStop();
    };
    bool m_figuresDue = false;
    bool m_stopSeen = false;
    // A step came back stopped before the end of its file's change.
    bool m_changeStopped = false;
    // Once Stop is seen: the last file whose step had started, if any.
    std::optional<std::size_t> m_lastStarted;
};

} // namespace

void RunFilePass(std::shared_ptr<const TStringList> FileList, RunContext& run) {
    run.FLog.UseFileList(FileList);
    FilePass(*FileList, run).Run();
    // The log keeps the list; the folders its files were opened through
    // are closed with the pass.
    FileList->Folders().LetGoHeld();
}

} // namespace tavelin
