#include "run/FilePass.h"

#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/SystemError.h"
#include "run/ChangesAhead.h"
#include "run/FileDecision.h"
#include "run/FileLines.h"
#include "run/PrintableText.h"
#include "run/RunFigures.h"
#include "run/RunServices.h"
#include "run/RunState.h"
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

// Raises the failure of a change made ahead as if the pass had made it.
[[noreturn]] void raiseFailure(std::uint32_t code) {
    SetLastSystemError(code);
    throw EOSError(code);
}

class FilePass {
public:
    FilePass(const TStringList& fileList, RunValues& run, RunWindow& window, RunLogLines& log)
        : m_fileList(fileList), m_run(run), m_window(window), m_log(log),
          m_lastIndex(std::to_string(static_cast<std::int64_t>(fileList.Count()) - 1)),
          m_changes(
              fileList,
              FileDecider{run.RunStart, run.DayCount, window.DoCompress(), window.DoDecompress()},
              RunServices::Current().FilesInFlight()),
          m_lastPumpTick(RunTicks()) {}

    void Run() {
        m_log.Reserve(m_log.Count() + m_fileList.Count() + 1);
        // The files whose change had started when Stop was seen are
        // finished and logged before the pass ends: none is changed unlogged.
        std::optional<std::optional<std::size_t>> lastStarted;
        for (std::size_t index = 0; index < m_fileList.Count(); ++index) {
            if (StopIsRequested()) {
                if (!lastStarted)
                    lastStarted = m_changes.StopStarting();
                if (!*lastStarted || index > **lastStarted) {
                    m_log.Add(kCancelled);
                    break;
                }
            }
            Step(index);
            ++m_run.counters.FilesChecked;
            PumpIfDue();
        }
        UpdateFigures();
    }

private:
    void Step(std::size_t index) {
        const std::string_view path = m_fileList.Strings(index);
        const TCustomSearchRecObj& record = *m_fileList.Objects(index);
        const ChangesAhead::Decision decision = m_changes.Next();
        // A file that needs no change but is read-only is opened here, and
        // checked to be the file listed; one that needs nothing is never opened.
        std::optional<ListedFile> file;
        bool readOnlyCleared = false;
        try {
            if (decision.timeError != 0)
                raiseFailure(decision.timeError);
            const std::uint32_t fileAttrs = record.ListedAttributes;
            const bool isCompressed = (fileAttrs & faCompressed) != 0;
            const std::int64_t fileSize = record.ListedSize;

            if ((fileAttrs & faReadOnly) != 0) {
                // A file to change is made writable where it is changed; its
                // line waits until it is known to be the file listed.
                if (decision.change != FileChange::None) {
                    if (const std::uint32_t code = m_changes.WaitForOpening(pumpIfDue()))
                        raiseFailure(code);
                } else {
                    file.emplace(path, record.ListedIdentity);
                    file->SetAttributes(fileAttrs & ~faReadOnly);
                    readOnlyCleared = true;
                }
            }
            switch (decision.change) {
            case FileChange::Compress:
                ChangeFile(index, path, fileSize, FileLineKind::Compressing);
                m_run.counters.CompressedBytes += fileSize;
                m_run.counters.NewlyCompressedBytes += fileSize;
                break;
            case FileChange::Decompress:
                ChangeFile(index, path, fileSize, FileLineKind::Decompressing);
                m_run.counters.NewlyDecompressedBytes += fileSize;
                break;
            case FileChange::None:
                ShowAndLog(index, FileLineKind::NoAction, path);
                if (RefreshIsDue()) {
                    RefreshDisplay();
                }
                if (isCompressed) {
                    m_run.counters.CompressedBytes += fileSize;
                }
                break;
            }
            m_run.counters.CheckedBytes += fileSize;
            m_figuresDue = true;
            if (readOnlyCleared) {
                file->SetAttributes(fileAttrs);
            }
        } catch (const std::exception&) {
            // Read before anything else can fail: the code is the failed call's.
            ShowAndLog(index, FileLineKind::Error, path, LastSystemError());
            if (RefreshIsDue()) {
                RefreshDisplay();
            }
            if (readOnlyCleared) {
                file->SetAttributes(record.ListedAttributes);
            }
        }
    }

    // The change itself runs ahead on a worker; the pass shows and logs it in
    // its turn, and takes its outcome.
    void ChangeFile(std::size_t index, std::string_view path, std::int64_t fileSize,
                    FileLineKind what) {
        ShowAndLog(index, what, path);
        if (fileSize > kRefreshBeforeChangeBytes || RefreshIsDue()) {
            RefreshDisplay();
        }
        if (const std::uint32_t code = m_changes.WaitForChange(pumpIfDue()))
            raiseFailure(code);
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
        if (!m_figuresDue) {
            return;
        }
        m_run.display.PercentText = PercentLine(m_run.counters);
        m_run.display.ProgressValue = ProgressPosition(m_run.counters, m_run.TotalListedBytes);
        m_figuresDue = false;
    }

    void RefreshDisplay() {
        UpdateFigures();
        m_window.SetCaption(m_run.display.StatusLine1);
        m_window.SetStatusText(m_run.display.StatusLine2);
        m_window.SetPercentText(m_run.display.PercentText);
        m_window.SetProgress(m_run.display.ProgressValue);
        m_window.PumpMessages();
        m_run.LastRefreshTick = RunTicks();
        m_lastPumpTick = m_run.LastRefreshTick;
    }

    // Between refreshes the window is still pumped, so that it repaints and
    // a click on Stop is seen at once; its texts change only at a refresh.
    void PumpIfDue() {
        if (TicksSince(m_lastPumpTick) > kPumpIntervalMs) {
            m_window.PumpMessages();
            m_lastPumpTick = RunTicks();
        }
    }

    std::function<void()> pumpIfDue() {
        return [this] { PumpIfDue(); };
    }

    const TStringList& m_fileList;
    RunValues& m_run;
    RunWindow& m_window;
    RunLogLines& m_log;
    const std::string m_lastIndex;
    ChangesAhead m_changes;
    std::uint32_t m_lastPumpTick;
    bool m_figuresDue = false;
};

} // namespace

void RunFilePass(std::shared_ptr<const TStringList> FileList, RunValues& run, RunWindow& window,
                 RunLogLines& FLog) {
    FLog.UseFileList(FileList);
    FilePass(*FileList, run, window, FLog).Run();
}

} // namespace tavelin
