/*
 * Turns parsed options into one run and its exit status. RunCommand maps each typed path to a
 * mask, fixes the log path and holds a writer lock on it, then hands over to CommandRunner. The
 * runner refuses before any change when a mask's folder sits on a volume that cannot compress.
 * Otherwise it begins the log and lists and passes over each mask in turn, stopping between masks
 * once a stop is requested. It then writes the summary into the log, saves the log and only after
 * that settles the exit status and prints the summary.
 */
#include "cli/CommandRun.h"

#include "cli/ConsoleWindow.h"
#include "cli/Figures.h"
#include "cli/Report.h"
#include "cli/RunSummary.h"
#include "platform/CommandPaths.h"
#include "platform/FileSystem.h"
#include "platform/PathAnchor.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/WriterLock.h"
#include "run/FilePass.h"
#include "run/InputChecks.h"
#include "run/ListingPhase.h"
#include "run/PrintableText.h"
#include "run/RunLog.h"
#include "run/RunServices.h"
#include "run/RunTexts.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace tavelin::cli {

namespace {

constexpr char kLogName[] = "tavelin.log";

// A path as the system's users read it, made printable: a name cannot add a
// line to a message or the log.
std::string Shown(std::string_view programPath) {
    std::string shown;
    AppendPrintable(shown, NativePathOf(programPath));
    return shown;
}

std::string ShownTyped(std::string_view typed) {
    std::string shown;
    AppendPrintable(shown, typed);
    return shown;
}

std::string ReasonOf(SystemStatus status) {
    std::string reason = SystemErrorText(status.Code());
    // When the system has no text for the code, the number itself is shown: code 5 with no text
    // gives "error 5".
    return reason.empty() ? "error " + std::to_string(status.Code()) : reason;
}

// What failed, counted, for the message after the summary.
std::string FailuresText(std::int64_t files, std::int64_t folders) {
    // Files and folders failed both count: 1 and 2 give "1 file and 2 folders". When both are
    // zero, only a listing can have failed, so the text names the listing.
    std::string text;
    if (files > 0)
        text = Grouped(files) + (files == 1 ? " file" : " files");
    if (folders > 0)
        text += (text.empty() ? "" : " and ") + Grouped(folders) +
                (folders == 1 ? " folder" : " folders");
    return text.empty() ? "the listing" : text;
}

RunChoices ChoicesOf(const CommandOptions& options) {
    RunChoices choices;
    choices.compress = options.compress;
    choices.decompress = options.decompress;
    choices.dryRun = options.dryRun;
    choices.minSize = options.minSize;
    choices.skipIncompressible = options.skipIncompressible;
    choices.excludes = options.excludes;
    choices.openUnchangedReadOnly = false;
    return choices;
}

// The progress line goes to standard output when that is a terminal.
std::FILE* ProgressTerminal(const CommandOptions& options) {
    // A quiet run or one whose output is piped gets a null terminal, and the window then draws
    // nothing.
    return !options.quiet && isatty(fileno(stdout)) ? stdout : nullptr;
}

class CommandRunner {
public:
    CommandRunner(const CommandOptions& options, std::vector<std::string> masks,
                  std::string logPath)
        : m_options(options), m_masks(std::move(masks)), m_logPath(std::move(logPath)),
          m_window(ProgressTerminal(options)), m_run(m_window) {
        // The window reads this run's counters and choices when it draws and answers DoCompress,
        // so it is pointed at the run before anything can pump it.
        m_window.Watch(m_run);
        m_run.choices = ChoicesOf(options);
        m_run.diskUsage = std::make_unique<DiskUsageTally>();
        m_run.RunStart = RunServices::Current().LocalNow();
        m_run.DayCount = options.days;
    }

    int Run() {
        const auto started = std::chrono::steady_clock::now();
        // The repaired files go into the log first, so the log saved on a volume refusal below
        // still lists them.
        AddRepairedFiles(m_run.FLog);
        // This check comes before BeginRunLog, so a refused run's log holds only the repairs and
        // the volume error.
        if (const std::optional<std::string> refused = VolumeRefused()) {
            m_run.FLog.AddJoined(kVolumeError, Shown(*refused));
            Report("the file system of " + Shown(*refused) +
                   " cannot compress files; nothing was changed");
            SaveLog();
            return kCannotWork;
        }
        BeginRunLog(m_run.FLog, m_logPath);
        {
            const ActiveRunScope active(m_run);
            for (const std::string& mask : m_masks) {
                // The stop is checked only between masks; a mask already under way is left to its
                // listing and pass to end.
                if (m_run.StopIsRequested())
                    break;
                PassOver(mask);
            }
        }
        // The progress line is cleared before any summary or message, so they do not start after
        // its text.
        m_window.ClearLine();
        const bool stopped = m_run.StopIsRequested();
        // The exit status given here is provisional. SummaryLines does not read it, and the real
        // status can only be known once the log is saved.
        RunSummary summary{
            m_run.counters,
            m_run.diskUsage->Before(),
            m_run.diskUsage->After(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            m_options.dryRun,
            stopped,
            NativePathOf(m_logPath),
            kAllHandled};
        for (const std::string& line : SummaryLines(summary))
            m_run.FLog.Add(line);
        const bool saved = SaveLog();
        // Folders left unsearched and a failed listing count as failures, not only files that
        // failed.
        const bool failures = m_run.counters.FilesFailed > 0 || m_unsearched > 0 || m_listingFailed;
        // An unsaved log outranks a stop, and a stop outranks failures: a stopped run with failed
        // files exits with kStopped.
        summary.exitStatus = !saved     ? kCannotWork
                             : stopped  ? kStopped
                             : failures ? kSomeFailed
                                        : kAllHandled;
        Print(summary);
        // The message points to the log, so it is given only when the log was saved; SaveLog has
        // already reported a save failure.
        if (failures && saved)
            Report(FailuresText(m_run.counters.FilesFailed, m_unsearched) +
                   " failed; the log says why: " + Shown(m_logPath));
        return summary.exitStatus;
    }

private:
    // The first path whose file system cannot compress, when the run would change files.
    std::optional<std::string> VolumeRefused() const {
        // Every mask's folder is checked, and the first one refused is returned.
        for (const std::string& mask : m_masks) {
            if (!RunServices::Current().VolumeCompresses(PathDirPart(mask)))
                return PathDirPart(mask);
        }
        return std::nullopt;
    }

    void PassOver(const std::string& mask) {
        // Below the folder typed, nothing is trusted: every path the run
        // takes there is followed from the folder as it is now.
        const PathAnchor anchor(PathDirPart(mask));
        const auto fileList = std::make_shared<TStringList>();
        // The listed byte total starts at 1, and the window subtracts 1 wherever it shows it, so
        // this reads as zero bytes listed.
        m_run.FTotalListedBytes = 1;
        m_run.FilesListed = 0;
        m_window.StartListing();
        // The listing takes a span of masks; here it gets just this one.
        const bool listingFailed = ListingFailed({&mask, 1}, *fileList, m_window, m_run.FLog);
        // Unsearched folders are counted whether the listing failed or not, and they add up over
        // all masks.
        m_unsearched += static_cast<std::int64_t>(fileList->Folders().UnsearchedFolders().size());
        if (listingFailed) {
            // A listing cut short by a requested stop is not counted as a failure. Once any mask's
            // listing has failed, the flag stays set.
            m_listingFailed = m_listingFailed || !m_run.StopIsRequested();
            return;
        }
        // The pass starts after the listing, so StartPass can read the listed byte total as its
        // target.
        m_window.StartPass(static_cast<std::int64_t>(fileList->Count()));
        RunFilePass(fileList, m_run);
    }

    bool SaveLog() {
        // SaveRunLog gives the failure's text, or nothing when the log was saved.
        if (const std::optional<std::string> failure =
                SaveRunLog(m_run.FLog, m_logPath, m_window)) {
            Report("cannot save the log " + Shown(m_logPath) + ": " + *failure);
            return false;
        }
        return true;
    }

    void Print(const RunSummary& summary) const {
        // JSON is printed even with quiet, because it takes precedence over the plain lines.
        if (m_options.json) {
            std::printf("%s\n", SummaryJson(summary).c_str());
        } else if (!m_options.quiet) {
            for (const std::string& line : SummaryLines(summary))
                std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }

    const CommandOptions& m_options;
    const std::vector<std::string> m_masks;
    const std::string m_logPath;
    // m_window is declared before m_run, so it is built first; m_run's construction takes it by
    // reference.
    ConsoleWindow m_window;
    RunContext m_run;
    // The unsearched folders of all masks, for the exit status and the failure message.
    std::int64_t m_unsearched = 0;
    bool m_listingFailed = false;
};

} // namespace

// Only a path with a drive spec is accepted. A folder becomes its own mask: "C:\data" and
// "C:\data\" both give "C:\data\*".
std::optional<std::string> PathMaskOf(std::string_view typed) {
    const std::optional<std::string> path = ProgramPathOf(typed);
    if (!path || DriveSpecOf(*path).empty())
        return std::nullopt;
    // A wildcard is allowed only in the name part, and it needs its folder to exist; whether
    // anything matches is not checked here.
    if (PathNamePart(*path).find_first_of("*?") != std::string::npos)
        return IsExistingDirectory(PathDirPart(*path)) ? path : std::nullopt;
    if (IsExistingDirectory(*path))
        return (path->ends_with('\\') ? *path : *path + "\\") + "*";
    if (IsExistingFile(*path))
        return path;
    return std::nullopt;
}

int RunCommand(const CommandOptions& options) {
    std::vector<std::string> masks;
    for (const std::string& typed : options.paths) {
        const std::optional<std::string> mask = PathMaskOf(typed);
        if (!mask) {
            // The first path that cannot be found ends the command with kBadUsage, before any log
            // or lock is touched.
            Report("no such folder or file: " + ShownTyped(typed));
            return kBadUsage;
        }
        masks.push_back(*mask);
    }
    std::string logPath;
    if (options.logFile) {
        const std::optional<std::string> named = ProgramPathOf(*options.logFile);
        // A log path that converts but has no name part is refused as bad usage.
        if (!named || PathNamePart(*named).empty()) {
            Report("cannot name the log file " + ShownTyped(*options.logFile));
            return kBadUsage;
        }
        logPath = *named;
    } else {
        const SystemResult<std::string> folder = DefaultLogFolder();
        if (!folder.Succeeded()) {
            Report("cannot keep the log in its folder: " + ReasonOf(folder.Status()));
            return kCannotWork;
        }
        logPath = folder.Value() + kLogName;
    }
    // Two runs writing one log would replace each other's.
    const WriterLock logLock(logPath);
    // The lock lives until RunCommand returns, so it covers the whole run below, including the
    // log's save.
    if (logLock.HeldElsewhere()) {
        Report("another run is writing " + Shown(logPath) + "; nothing was changed");
        return kCannotWork;
    }
    return CommandRunner(options, std::move(masks), std::move(logPath)).Run();
}

} // namespace tavelin::cli
