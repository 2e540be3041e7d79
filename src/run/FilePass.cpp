#include "run/FilePass.h"

#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/SystemError.h"
#include "run/PrintableText.h"
#include "run/RunFigures.h"
#include "run/RunLog.h"
#include "run/RunState.h"
#include "run/RunTexts.h"
#include "run/Ticks.h"

#include <charconv>
#include <optional>

namespace tavelin {

namespace {

// Changing a larger file takes long enough to show it first.
constexpr std::int64_t kRefreshBeforeChangeBytes = 2048000;
constexpr std::uint32_t kRefreshIntervalMs = 5000;

enum class Change { Compress, Decompress };

class FilePass {
public:
    FilePass(const TStringList& fileList, RunValues& run, RunWindow& window,
             std::vector<std::string>& log)
        : m_fileList(fileList), m_run(run), m_window(window), m_log(log),
          m_lastIndex(std::to_string(static_cast<std::int64_t>(fileList.Count()) - 1)),
          m_doCompress(window.DoCompress()), m_doDecompress(window.DoDecompress()) {}

    void Run() {
        m_log.reserve(m_log.size() + m_fileList.Count() + 1);
        for (std::size_t index = 0; index < m_fileList.Count(); ++index) {
            if (StopIsRequested()) {
                m_log.emplace_back(kCancelled);
                break;
            }
            Step(index);
            ++m_run.counters.FilesChecked;
        }
        UpdateFigures();
    }

private:
    void Step(std::size_t index) {
        const std::string_view path = m_fileList.Strings(index);
        const TCustomSearchRecObj& record = *m_fileList.Objects(index);
        // Opened at the first step that acts on the file, and checked to be
        // the file listed; a file that needs nothing is never opened.
        std::optional<ListedFile> file;
        const auto listedFile = [&]() -> ListedFile& {
            if (!file)
                file.emplace(path, record.ListedIdentity);
            return *file;
        };
        bool readOnlyCleared = false;
        try {
            const LocalDateTime fileTime = LocalDateTimeFromFileTime(record.ListedLastWrite);
            const std::uint32_t fileAttrs = record.ListedAttributes;
            const bool isCompressed = (fileAttrs & faCompressed) != 0;
            const std::int64_t fileSize = record.ListedSize;

            if ((fileAttrs & faReadOnly) != 0) {
                listedFile().SetAttributes(fileAttrs & ~faReadOnly);
                readOnlyCleared = true;
            }
            const bool older = IsOlder(fileTime);
            if (older && m_doCompress && !isCompressed) {
                ChangeFile(index, path, fileSize, Change::Compress, listedFile);
                m_run.counters.CompressedBytes += fileSize;
                m_run.counters.NewlyCompressedBytes += fileSize;
            } else if (!older && m_doDecompress && isCompressed) {
                ChangeFile(index, path, fileSize, Change::Decompress, listedFile);
                m_run.counters.NewlyDecompressedBytes += fileSize;
            } else {
                SetStatusLines(index, kNoAction, path);
                AddLogLine(m_log, m_run.display.StatusLine1, m_run.display.StatusLine2);
                if (RefreshIsDue()) {
                    RefreshDisplay();
                }
                if (isCompressed) {
                    m_run.counters.CompressedBytes += fileSize;
                }
            }
            m_run.counters.CheckedBytes += fileSize;
            m_figuresDue = true;
            if (readOnlyCleared) {
                file->SetAttributes(fileAttrs);
            }
        } catch (const std::exception&) {
            // Read before anything else can fail: the code is the failed call's.
            SetStatusLines(index, kFileError + SystemErrorText(LastSystemError()), path);
            AddLogLine(m_log, m_run.display.StatusLine1, m_run.display.StatusLine2);
            if (RefreshIsDue()) {
                RefreshDisplay();
            }
            if (readOnlyCleared) {
                file->SetAttributes(record.ListedAttributes);
            }
        }
    }

    // Older means strictly more than DayCount days between the file's last
    // write and the click on Go; the same age counts as younger.
    bool IsOlder(LocalDateTime fileTime) const {
        return static_cast<long double>(m_run.RunStart) - static_cast<long double>(fileTime) >
               static_cast<long double>(m_run.DayCount);
    }

    template <typename OpenFile>
    void ChangeFile(std::size_t index, std::string_view path, std::int64_t fileSize, Change change,
                    OpenFile& listedFile) {
        SetStatusLines(index, change == Change::Compress ? kCompressing : kDecompressing, path);
        AddLogLine(m_log, m_run.display.StatusLine1, m_run.display.StatusLine2);
        if (fileSize > kRefreshBeforeChangeBytes || RefreshIsDue()) {
            RefreshDisplay();
        }
        RunServices::Current().SetCompression(listedFile(), change == Change::Compress
                                                                ? CompressionState::Default
                                                                : CompressionState::None);
    }

    void SetStatusLines(std::size_t index, std::string_view what, std::string_view path) {
        char number[24];
        const auto end = std::to_chars(number, number + sizeof number, index).ptr;
        std::string& line1 = m_run.display.StatusLine1;
        line1.assign("(").append(number, end).append("/").append(m_lastIndex).append(what);
        m_run.display.StatusLine2.clear();
        AppendPrintable(m_run.display.StatusLine2, path);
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
    }

    const TStringList& m_fileList;
    RunValues& m_run;
    RunWindow& m_window;
    std::vector<std::string>& m_log;
    const std::string m_lastIndex;
    const bool m_doCompress;
    const bool m_doDecompress;
    bool m_figuresDue = false;
};

} // namespace

void RunFilePass(const TStringList& FileList, RunValues& run, RunWindow& window,
                 std::vector<std::string>& FLog) {
    FilePass(FileList, run, window, FLog).Run();
}

} // namespace tavelin
