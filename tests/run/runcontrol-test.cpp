/*
 * Checks RunControl from a click on Go to the saved log, with a recording window, fake services
 * whose tick count a test sets, and a real tree of files in a temporary folder. Each test makes
 * files of chosen size and age, sets the window's path, days and switches, clicks Go and then
 * compares the log lines, the saved log's bytes, the window's lock events, its error boxes and the
 * exit code. The window's onPump and onCaption hooks let a test click, raise a stop or throw at a
 * chosen point inside the run. Test clicks are spaced by moving the fake tick count, because
 * clicks made within half a second of a run's end are ignored.
 */
#include "run/RunControl.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/WriterLock.h"
#include "run/RunContext.h"
#include "support/FileAge.h"
#include "support/FileWriting.h"
#include "support/OwnStateFolder.h"
#include "support/ProgramFolder.h"
#include "support/RecordingPrograms.h"
#include "support/SystemEntries.h"
#include "support/SystemErrorCodes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using Lines = std::vector<std::string>;

// The line every run that lists files writes first.
constexpr char kBuilding[] = "Building File List... (takes about five minutes) - Waiting...";
// The last line of a run that checked no file.
constexpr char kEmptySummary[] =
    "Done.  Log file saved to Tavelin.log. - Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB";

// How many lines of the log read exactly so.
std::ptrdiff_t CountOf(const RunLogLines& log, const std::string& line) {
    // Counts whole-line matches only; a line that merely contains the text is not counted.
    const Lines lines = log.Lines();
    return std::count(lines.begin(), lines.end(), line);
}

// The path with its drive letter in lower case.
std::string WithLowerCaseDrive(std::string path) {
    // Lowers only the first character, so callers pass paths that begin with their drive letter.
    path[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    return path;
}

// Ends each line with CR LF, giving the bytes the saved log file must hold.
std::string Joined(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// Runs over a tree in a temporary folder, with the log in its folder
// "logs". Every change of compression fails as "not supported", as on a
// file system without compression; the programs a run starts only record
// how they were started.
class RunControlTest : public ::testing::Test {
protected:
    RunControlTest() {
        // No pump is due when a run starts, unless a test moves LastPollTick back.
        control.context.LastPollTick = services.ticks;
        services.DoubleTheChanges(test::kNotSupportedCode);
        fs::create_directories(scratch.path() / "logs");
        fs::create_directories(tree);
        // Matches every entry of the tree, so by default a run lists the whole tree.
        window.path = treeText + "*";
    }

    // Creates any missing parent folders, fills the file with 'a' bytes and then sets its age,
    // which the run compares with the window's day count.
    fs::path File(const std::string& name, std::size_t size, double ageInDays) const {
        const fs::path file = tree / name;
        fs::create_directories(file.parent_path());
        test::WriteFile(file, std::string(size, 'a'));
        test::SetAgeInDays(file, ageInDays);
        return file;
    }

    std::string LogFile() const { return ReadBytes(scratch.path() / "logs" / "Tavelin.log"); }

    // A user's click on Go a second after the last, later than a click that
    // was aimed at Stop as the run ended.
    void ClickGoLater() {
        // A second is well past the half second after a run's end in which a click starts nothing,
        // so this click always starts a run.
        services.ticks += 1000;
        control.bGoClick();
    }

    // The events that lock and unlock the window, in order.
    Lines LockEvents() const {
        // Keeps only the events that change the Go caption, enable or disable a control, or end
        // the program, in the order they happened.
        Lines lockEvents;
        for (const std::string& event : window.events) {
            if (event.starts_with("go=") || event.starts_with("enable ") ||
                event.starts_with("disable ") || event == "terminate") {
                lockEvents.push_back(event);
            }
        }
        return lockEvents;
    }

    const test::TempDir scratch;
    const test::ProgramFolder folder{scratch.path()};
    const test::OwnStateFolder stateFolder;
    const test::RecordingPrograms programs;
    const fs::path tree = scratch.path() / "tree";
    // The tree in program syntax, with its trailing backslash.
    const std::string treeText = folder.text() + "tree\\";
    test::FakeRunServices services;
    test::RecordingWindow window;
    // The log folder with its trailing backslash; the log file's name is added to it.
    RunControl control{window, folder.text() + "logs\\"};
};

TEST_F(RunControlTest, RefusedInputShowsItsErrorBoxAndChangesNothing) {
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    // A first run with both switches off writes a log, so each refused start below can be checked
    // to leave that log and its file as they are.
    const Lines firstLog = control.FLog.Lines();
    const std::string firstFile = LogFile();
    ASSERT_FALSE(firstFile.empty());
    // Made after the first run, so a refused start has a file it could list but must not.
    File("file.txt", 1, 1);

    const std::string pathError =
        "Please enter a full local path, with a wild card.  For example, C:\\*";
    const std::string daysError = "Please enter a valid number of days.  For example, 90.";
    const std::string& root = folder.text();
    // A path error is reported before a day error: a missing folder with days "abc" gets the path
    // message. A leading blank in the days is accepted elsewhere, but a trailing blank or a
    // leading tab is refused, and so is 2147483648, one past the largest count that is accepted.
    struct Case {
        std::string path;
        const char* days;
        const std::string& message;
    } const cases[] = {
        {"1:\\tree\\*", "90", pathError},
        {"\\\\server\\share\\*", "90", pathError},
        {"\\tree\\*", "90", pathError},
        {"Ct\\*", "90", pathError},
        {"C", "90", pathError},
        {"", "90", pathError},
        {"C:\\", "90", pathError},
        {root + "tree", "90", pathError},
        {root + "missing\\*", "90", pathError},
        {root + "tr*ee\\x", "90", pathError},
        {root + "tree\\file.txt\\*", "90", pathError},
        {test::UnusedDriveText() + "\\tree\\*", "90", pathError},
        {root + "missing\\*", "abc", pathError},
        {root + "tree\\*", "", daysError},
        {root + "tree\\*", "abc", daysError},
        {root + "tree\\*", "90 ", daysError},
        {root + "tree\\*", "\t90", daysError},
        {root + "tree\\*", "2147483648", daysError},
    };
    // Even an unattended run shows the box for refused input and does not end the program, as the
    // termination count after the loop checks.
    control.FAutoRun = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.days);
        window.path = c.path;
        window.days = c.days;
        window.events.clear();
        window.errorBoxes.clear();
        ClickGoLater();
        ASSERT_EQ(window.errorBoxes.size(), 1u);
        EXPECT_EQ(window.errorBoxes[0].message, c.message);
        EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
        EXPECT_TRUE(LockEvents().empty());
        // The caption left by the first run stays, since the refused start changed nothing on the
        // window.
        EXPECT_EQ(window.caption, "Done.  Log file saved to Tavelin.log.");
        EXPECT_EQ(window.goCaption, "Go");
        EXPECT_TRUE(window.AllControlsEnabled());
        EXPECT_EQ(window.progress, 0);
        EXPECT_EQ(control.FLog.Lines(), firstLog);
        EXPECT_EQ(LogFile(), firstFile);
    }
    EXPECT_EQ(window.terminations, 0);
}

// A temporary folder cannot compress: under Wine no drive can, and on Linux
// it lies off btrfs. The window shows one error box; an unattended run logs
// one line, says it on standard error and ends with exit code 1. Nothing is
// listed or changed either way, and a run that only defragments goes on.
TEST_F(RunControlTest, VolumeThatCannotCompressIsRefusedOnceBeforeAnythingIsListed) {
    File("old", 10, 200);
    services.volumesCompress = false;
#ifdef _WIN32
    const std::string volumeError = "The volume of this path cannot compress files.  Please "
                                    "choose a folder on an NTFS volume.";
#else
    const std::string volumeError = "The volume of this path cannot compress files.  Please "
                                    "choose a folder on a btrfs file system.";
#endif
    // Either compress or decompress alone is enough to need a volume that can compress.
    for (const auto& [compress, decompress] : {std::pair{true, false}, {false, true}}) {
        SCOPED_TRACE(compress ? "compress" : "decompress");
        window.doCompress = compress;
        window.doDecompress = decompress;
        window.events.clear();
        window.errorBoxes.clear();
        control.bGoClick();
        ASSERT_EQ(window.errorBoxes.size(), 1u);
        EXPECT_EQ(window.errorBoxes[0].message, volumeError);
        EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
        EXPECT_TRUE(LockEvents().empty());
        EXPECT_TRUE(control.FLog.Lines().empty());
        // No run has saved a log yet, and the refused start does not create one.
        EXPECT_FALSE(fs::exists(scratch.path() / "logs" / "Tavelin.log"));
        // A refused start from the window leaves the exit code at 0.
        EXPECT_EQ(control.ExitCode(), 0);
    }
    EXPECT_TRUE(services.Changes().empty());
    EXPECT_TRUE(programs.calls().empty());

    window.errorBoxes.clear();
    // Unattended, the same refusal shows no box: it writes one log line naming the path, saves the
    // file, writes to standard error, sets exit code 1 and ends the program.
    control.FAutoRun = true;
    ::testing::internal::CaptureStderr();
    control.bGoClick();
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_EQ(control.FLog.Lines(), Lines{volumeError + " - " + treeText + "*"});
    EXPECT_EQ(LogFile(), volumeError + " - " + treeText + "*\r\n");
    EXPECT_EQ(standardError, "Tavelin: cannot compress files on the volume of " + treeText + "*\n");
    EXPECT_EQ(control.ExitCode(), 1);
    EXPECT_EQ(window.terminations, 1);
    EXPECT_TRUE(services.Changes().empty());

    // With compress and decompress both off the volume is not checked, so a defragment-only run
    // goes ahead on the same volume.
    window.doCompress = window.doDecompress = false;
    control.FAutoRun = false;
    window.doDefrag = true;
    control.bGoClick();
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_EQ(control.FLog.Lines().at(0), "Launching defragmenter... - Waiting...");
}

TEST_F(RunControlTest, AcceptsEveryDayCountThatParsesAndEveryDriveLetterCase) {
    // 91 days old: older than a count of 90 or below, younger than 92.
    File("91-days", 10, 91);
    window.doDecompress = false;
    window.doDefrag = false;
    struct Case {
        std::string path;
        const char* days;
        const char* lineKind;
    } const cases[] = {
        {WithLowerCaseDrive(treeText) + "*", "90", "Compressing..."},
        {treeText + "*", " 90", "Compressing..."},
        {treeText + "*", "$5A", "Compressing..."},
        {treeText + "*", "0x5A", "Compressing..."},
        {treeText + "*", "+90", "Compressing..."},
        {treeText + "*", "0", "Compressing..."},
        {treeText + "*", "-5", "Compressing..."},
        {treeText + "*", "92", "No Action Necessary..."},
        {treeText + "*", "2147483647", "No Action Necessary..."},
        {treeText + "9*", "90", "Compressing..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.days);
        window.path = c.path;
        window.days = c.days;
        ClickGoLater();
        EXPECT_TRUE(window.errorBoxes.empty());
        // At least the listing's line and the file's line; the file's line comes second.
        ASSERT_GE(control.FLog.Count(), 2u);
        // The file's path as typed, drive letter included.
        const std::string typedFolder = c.path.substr(0, c.path.rfind('\\') + 1);
        EXPECT_EQ(control.FLog.Lines()[1],
                  std::string("(0/0) ") + c.lineKind + " - " + typedFolder + "91-days");
    }
}

TEST_F(RunControlTest, LocksTheWindowForTheRunAndUnlocksItInOrder) {
    File("a", 10, 1);
    bool onlyStopEnabledDuringRun = false;
    // Moved back 51 ticks so the listing's first poll pumps, and onPump can look at the window
    // while the run holds it.
    control.context.LastPollTick = services.ticks - 51;
    window.onPump = [&] {
        // Stop must be the only enabled control: the Go button captioned "Stop" is enabled and all
        // the others are disabled.
        onlyStopEnabledDuringRun =
            window.goCaption == "Stop" && window.IsEnabled(RunControlId::bGo);
        for (const RunControlId other :
             {RunControlId::bViewLog, RunControlId::bHelp, RunControlId::cDoCompress,
              RunControlId::cDoDecompress, RunControlId::cDoDefrag, RunControlId::ePath,
              RunControlId::eDays}) {
            onlyStopEnabledDuringRun = onlyStopEnabledDuringRun && !window.IsEnabled(other);
        }
    };
    control.FAutoRun = true;
    control.bGoClick();
    const Lines expected = {
        "disable bViewLog",
        "disable bHelp",
        "go=Stop",
        "enable bGo",
        "disable cDoCompress",
        "disable cDoDecompress",
        "disable cDoDefrag",
        "disable ePath",
        "disable eDays",
        "go=Go",
        "enable bViewLog",
        "enable bHelp",
        "enable cDoCompress",
        "enable cDoDecompress",
        "enable cDoDefrag",
        "enable ePath",
        "enable eDays",
        "terminate",
    };
    EXPECT_EQ(LockEvents(), expected);
    // Progress is reset to 0 as the last step before the program is ended.
    EXPECT_EQ(window.events.end()[-2], "progress=0");
    // The listing's, and the last one, which takes clicks made while the run was busy.
    EXPECT_EQ(window.pumps, 2);
    EXPECT_TRUE(onlyStopEnabledDuringRun);
    EXPECT_EQ(window.terminations, 1);
}

TEST_F(RunControlTest, NeitherSwitchOnListsNothingAndStillSummarisesAndSaves) {
    File("a", 10, 400);
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    const Lines expected = {"Launching defragmenter... - Waiting...",
                            "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    EXPECT_EQ(LogFile(), Joined(expected));
    // Nothing was listed, so the total keeps its starting value of 1.
    EXPECT_EQ(control.FTotalListedBytes, 1);
    EXPECT_EQ(window.caption, "Done.  Log file saved to Tavelin.log.");
    EXPECT_EQ(window.status, "Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB");
    // The pass over the empty list showed back what the window showed.
    EXPECT_EQ(window.percent, "Percent of Files Compressed: ?");

    window.doDefrag = false;
    ClickGoLater();
    // With the defragmenter off, only the percentage and the summary are left.
    EXPECT_EQ(control.FLog.Lines(), (Lines{"Percent of Files Compressed: 0%", kEmptySummary}));
}

// Hidden files and files in hidden folders are listed, read-only ones too;
// system entries and links to folders are not, nor is what a link leads to.
TEST_F(RunControlTest, ListsFilesOnlyAndTotalsTheirSizes) {
    File("plain", 100, 1);
    const std::string hidden = test::MakeFileWithAttributes(tree, "hidden", faHidden);
    test::AppendToFile(tree / hidden, std::string(20, 'h'));
    fs::create_directory(tree / "sub");
    const std::string hiddenFolder = test::MakeHiddenFolder(tree / "sub", "dot");
    test::WriteFile(tree / "sub" / hiddenFolder / "deep", "abc");
    const fs::path readOnly = File("sub/read-only", 4000, 1);
    fs::permissions(readOnly, fs::perms(0444));
    test::MakeFileWithAttributes(tree, "system", faSysFile);
    const test::FolderLink link(tree / "link", tree / "sub");
    window.doDefrag = false;
    control.bGoClick();

    // The starting 1 plus the plain file's 100 bytes, the hidden file's 20, the file in the hidden
    // folder's 3 and the read-only file's 4000. The system file and the link's target, which is
    // reached only through the link, add nothing.
    EXPECT_EQ(control.FTotalListedBytes, 1 + 100 + 20 + 3 + 4000);
    const Lines log = control.FLog.Lines();
    // Drops the listing's line and the percentage and summary at the end; with the defragmenter
    // off, the rest are file lines.
    Lines fileLines(log.begin() + 1, log.end() - 2);
    for (std::string& line : fileLines) {
        line = line.substr(line.find(')') + 2); // without the numbering, which follows the walk
    }
    std::sort(fileLines.begin(), fileLines.end());
    Lines expected = {
        "No Action Necessary... - " + treeText + hidden,
        "No Action Necessary... - " + treeText + "plain",
        "No Action Necessary... - " + treeText + "sub\\" + hiddenFolder + "\\deep",
        "No Action Necessary... - " + treeText + "sub\\read-only",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fileLines, expected);
    EXPECT_EQ(control.FLog.Lines().back(),
              "Done.  Log file saved to Tavelin.log. - Files Checked:4  Comp'd:0MB  Decomp'd:0MB   "
              "N/A:0MB");
    // The run must leave the read-only file's permissions as they were.
    EXPECT_EQ(fs::status(readOnly).permissions() & fs::perms::mask, fs::perms(0444));
}

TEST_F(RunControlTest, SavesTheLogWithExactBytesAndASecondRunReplacesIt) {
    // One file per level, so the breadth-first order is known.
    File("young", 1'500'000, 1);
    File("1/old", 2'500'000, 100);
    window.doDefrag = false;
    control.bGoClick();
    // The number before the slash is the file's index from 0 and the one after is the last index,
    // so two files give (0/1) and (1/1). The old file's change fails with the "not supported"
    // error set up in the fixture.
    const Lines first = {
        kBuilding,
        "(0/1) No Action Necessary... - " + treeText + "young",
        "(1/1) Compressing... - " + treeText + "1\\old",
        "(1/1) ERROR: " + SystemErrorText(test::kNotSupportedCode) + " - " + treeText + "1\\old",
        "Percent of Files Compressed: 0%",
        "Done.  Log file saved to Tavelin.log. - Files Checked:2  Comp'd:0MB  Decomp'd:0MB   "
        "N/A:2MB",
    };
    EXPECT_EQ(control.FLog.Lines(), first);
    EXPECT_EQ(LogFile(), Joined(first));
    EXPECT_EQ(window.status, "Files Checked:2  Comp'd:0MB  Decomp'd:0MB   N/A:2MB");
    EXPECT_EQ(window.percent, "Percent of Files Compressed: 0%");

    // A pattern that matches no file: the second run writes only its listing, percentage and
    // summary lines, and these replace the first run's file rather than being added to it.
    window.path = treeText + "nothing-matches*";
    ClickGoLater();
    const Lines second = {kBuilding, "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), second);
    EXPECT_EQ(LogFile(), Joined(second));
}

TEST_F(RunControlTest, UnwritableLogFailsTheSaveOnlyAndTheRunEndsNormally) {
    // A folder with the log's name, so writing the log file fails.
    fs::create_directory(scratch.path() / "logs" / "Tavelin.log");
    window.doCompress = window.doDecompress = window.doDefrag = false;
    control.FAutoRun = true;
    control.bGoClick();
    EXPECT_EQ(window.caption, "Done.  ERROR SAVING LOG FILE...");
    EXPECT_EQ(control.FLog.Lines(), (Lines{"Percent of Files Compressed: 0%", kEmptySummary}));
    EXPECT_TRUE(window.AllControlsEnabled());
    EXPECT_EQ(window.goCaption, "Go");
    EXPECT_EQ(window.terminations, 1);
    // The failed save gives exit code 1 even though the run itself ended normally.
    EXPECT_EQ(control.ExitCode(), 1);
    EXPECT_TRUE(fs::is_directory(scratch.path() / "logs" / "Tavelin.log"));
}

// While another run writes the same log, a start is refused before it
// changes anything: a user's in the error box, an unattended one by ending
// the program with a failure.
TEST_F(RunControlTest, StartWhileAnotherRunWritesTheLogIsRefusedAndChangesNothing) {
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    const Lines firstLog = control.FLog.Lines();
    const std::string firstFile = LogFile();
    ASSERT_FALSE(firstFile.empty());
    File("young.txt", 10, 1);
    window.doCompress = window.doDecompress = true;
    // Taking the lock here stands for another run writing the same log.
    const WriterLock otherRun(control.LogFilePath());
    // This object holds the lock itself, so it sees no other holder; the run's start must see this
    // one.
    ASSERT_FALSE(otherRun.HeldElsewhere());

    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "user's run");
        control.FAutoRun = unattended;
        window.events.clear();
        window.errorBoxes.clear();
        ClickGoLater();
        if (unattended) {
            EXPECT_TRUE(window.errorBoxes.empty());
            EXPECT_EQ(window.terminations, 1);
            EXPECT_EQ(control.ExitCode(), 1);
        } else {
            ASSERT_EQ(window.errorBoxes.size(), 1u);
            EXPECT_EQ(window.errorBoxes[0].message,
                      "Another run is writing Tavelin.log now.  Please try again when it has "
                      "ended.");
            EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
            EXPECT_EQ(window.terminations, 0);
            EXPECT_EQ(control.ExitCode(), 0);
        }
        // An unattended refusal ends the program, which records a "terminate"; a user's refusal
        // records no lock event at all.
        EXPECT_TRUE(LockEvents().empty() || LockEvents() == Lines{"terminate"});
        EXPECT_TRUE(window.AllControlsEnabled());
        EXPECT_EQ(control.FLog.Lines(), firstLog);
        EXPECT_EQ(LogFile(), firstFile);
    }
}

TEST_F(RunControlTest, StopDuringTheListingEndsItAsFailedWithoutPassOrDefragmenter) {
    for (int i = 0; i < 5; ++i) {
        File("f" + std::to_string(i), 10, 400);
    }
    control.context.LastPollTick = services.ticks - 51;
    // During the run Go acts as Stop, so the click made at the first pump stops the listing.
    window.onPump = [&] { control.bGoClick(); };
    control.bGoClick();
    // The listing fails with the "Waiting..." text, and though the defragmenter switch is on no
    // defragmenter line follows.
    const Lines expected = {kBuilding, "FAILED: ERROR BUILDING FILE LIST! - Waiting...",
                            "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    // The listing's, whose click stops it, and the run's last.
    EXPECT_EQ(window.pumps, 2);
    EXPECT_EQ(window.caption, "Done.  Log file saved to Tavelin.log.");
    EXPECT_EQ(window.goCaption, "Go");
    EXPECT_TRUE(window.AllControlsEnabled());
}

TEST_F(RunControlTest, ClickAfterStopWhileTheRunWindsDownStartsNoSecondRun) {
    for (int i = 0; i < 5; ++i) {
        File("f" + std::to_string(i), 10, 400);
    }
    window.doDefrag = false;
    // Every poll pumps; each pump clicks: the first click stops, the others find "Go".
    services.tickStep = 51;
    int clicks = 0;
    window.onPump = [&] {
        ++clicks;
        control.bGoClick();
    };
    control.bGoClick();
    // More than two clicks reach the button, but only the first started a run; the later ones come
    // while the run ends and must not start another.
    EXPECT_GT(clicks, 2);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 1);
    EXPECT_EQ(CountOf(control.FLog, kBuilding), 1);
    // The listing line, its failure line, the percentage and the summary.
    EXPECT_EQ(control.FLog.Count(), 4u);
    EXPECT_EQ(control.FLog.Lines()[1], "FAILED: ERROR BUILDING FILE LIST! - Waiting...");
    EXPECT_TRUE(window.errorBoxes.empty());
    // No run stays active once the click has returned.
    EXPECT_EQ(ActiveRun(), nullptr);

    // Once the run is over a click starts the next one.
    window.onPump = nullptr;
    ClickGoLater();
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 2);
    // The listing line, two lines for each of the 5 files (the change and its "not supported"
    // error), the percentage and the summary: 1 + 10 + 2 = 13.
    EXPECT_EQ(control.FLog.Count(), 1u + 5u * 2u + 2u);
}

// A click on Stop made while the run was busy at its end (saving its log,
// starting the defragmenter) waits in the window's queue; it must not become
// a click on Go once the run is over.
TEST_F(RunControlTest, StopClickedAtTheRunsEndStartsNothingAfterIt) {
    File("a", 10, 400);
    bool clickQueued = false;
    window.onCaption = [&](const std::string& caption) {
        // This caption is shown while the run is busy at its end; a click made then is held here
        // until the next pump or until the run returns.
        if (caption == "Launching defragmenter...")
            clickQueued = true;
    };
    window.onPump = [&] {
        if (std::exchange(clickQueued, false))
            control.bGoClick();
    };
    control.bGoClick();
    // What was still queued when the run returned reaches the button now.
    if (std::exchange(clickQueued, false))
        control.bGoClick();
    // The held click reached the button, yet only one run ever started.
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 1);
    EXPECT_TRUE(control.FLog.Lines().back().starts_with("Done.  Log file saved to Tavelin.log."));
    EXPECT_EQ(window.goCaption, "Go");
    EXPECT_TRUE(window.AllControlsEnabled());
}

// A click that arrives as "Done." appears was aimed at Stop: for half a
// second after a run's end a click starts nothing, and the log stays.
TEST_F(RunControlTest, ClickWithinHalfASecondOfTheRunsEndStartsNothing) {
    File("a", 10, 400);
    window.doDefrag = false;
    control.bGoClick();
    const std::string firstLog = LogFile();
    ASSERT_FALSE(firstLog.empty());
    window.path = treeText + "nothing-matches*";
    // The clicks come at 0, 250 and 499 ticks after the run's end, all within the half second, so
    // none starts a run and the log file stays.
    for (const std::uint32_t later : {0u, 250u, 249u}) {
        services.ticks += later;
        control.bGoClick();
    }
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 1);
    EXPECT_EQ(LogFile(), firstLog);

    // At 500 ticks after the end a click starts a run, which rewrites the log for the pattern that
    // matches nothing.
    services.ticks += 1;
    control.bGoClick();
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 2);
    EXPECT_NE(LogFile(), firstLog);
}

TEST_F(RunControlTest, StopDeliveredByTheListingsLastPollIsSeenByThePass) {
    File("a", 10, 400);
    File("1/b", 10, 400);
    window.doDefrag = true;
    // Every poll pumps. A first run counts the listing's pumps: those while
    // the log holds only the listing's line.
    services.tickStep = 51;
    int listingPumps = 0;
    window.onPump = [&] {
        // While the log holds only the listing's line, the listing is still running.
        if (control.FLog.Count() == 1) {
            ++listingPumps;
        }
    };
    control.bGoClick();
    ASSERT_GT(listingPumps, 0);

    const int lastPoll = listingPumps;
    listingPumps = 0;
    window.onPump = [&] {
        // The click comes at the listing's last pump, when every file has already been listed.
        if (control.FLog.Count() == 1 && ++listingPumps == lastPoll) {
            control.bGoClick();
        }
    };
    ClickGoLater();
    // The pass sees the stop before its first file and logs "Cancelled..." in place of any file
    // line; the defragmenter does not start.
    const Lines expected = {kBuilding, "Cancelled...", "Percent of Files Compressed: 0%",
                            kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    // 1 + 10 + 10: the listing finished and counted both files before the stop took effect.
    EXPECT_EQ(control.FTotalListedBytes, 21);
}

TEST_F(RunControlTest, StopAtTheLastFileEndsThePassNormallyButStartsNoDefragmenter) {
    // Listed as larger than 2048000 bytes, each change is shown first.
    for (const char* name : {"a", "b"}) {
        const fs::path file = tree / name;
        test::WriteFile(file, "");
        // Resized to 3,000,000 bytes, over the 2048000 bytes above which a refresh happens before
        // each change.
        fs::resize_file(file, 3'000'000);
        test::SetAgeInDays(file, 400);
    }
    window.onPump = [&] {
        // The caption shows (1/1) just before the last file's change, so the stop comes while that
        // file is still ahead.
        if (window.caption.starts_with("(1/1)")) {
            control.bGoClick();
        }
    };
    control.bGoClick();
    // The listing, two lines for each file, the percentage and the summary: no defragmenter line
    // and no "Cancelled...".
    ASSERT_EQ(control.FLog.Count(), 7u);
    EXPECT_TRUE(control.FLog.Lines()[3].starts_with("(1/1) Compressing... - " + treeText));
    EXPECT_TRUE(control.FLog.Lines()[4].starts_with("(1/1) ERROR: "));
    EXPECT_EQ(control.FLog.Lines()[5], "Percent of Files Compressed: 0%");
    EXPECT_EQ(CountOf(control.FLog, "Cancelled..."), 0);
    // One refresh before each change, and the run's last pump.
    EXPECT_EQ(window.pumps, 3);
    EXPECT_EQ(window.progress, 0);
}

TEST_F(RunControlTest, ExceptionInTheListingIsLoggedWithThePlatformsLastError) {
    File("a", 10, 400);
    control.context.LastPollTick = services.ticks - 51;
    bool failed = false;
    window.onPump = [&failed] {
        // Throws on the first pump only, so the unlocking and the last pump still run normally.
        if (!std::exchange(failed, true)) {
            SetLastSystemError(test::kAccessDeniedCode);
            throw std::runtime_error("window failure");
        }
    };
    control.bGoClick();
    // The failure line carries the system's text for the last error set before the throw.
    const Lines expected = {kBuilding,
                            "FAILED: ERROR BUILDING FILE LIST! - Windows Error: " +
                                SystemErrorText(test::kAccessDeniedCode),
                            "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    EXPECT_TRUE(window.AllControlsEnabled());
}

TEST_F(RunControlTest, DefragmenterGetsTheCapitalDriveAndTheSwitch) {
    window.path = WithLowerCaseDrive(treeText) + "*";
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    // The typed lower-case drive is passed to the defragmenter as a capital letter.
    EXPECT_EQ(programs.waitForCalls(1), Lines{"defrag C: -f"});
    EXPECT_EQ(control.FLog.Lines().front(), "Launching defragmenter... - Waiting...");
}

TEST_F(RunControlTest, ViewLogOpensTheLogFileOrSaysThereIsNone) {
    control.bViewLogClick();
    ASSERT_EQ(window.errorBoxes.size(), 1u);
    EXPECT_EQ(window.errorBoxes[0].message,
              "You must run Tavelin before a log file will be available.");
    EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
    // Before any run there is no log: the box is shown and the caption keeps the program's title.
    EXPECT_EQ(window.caption, "Quorvel - Tavelin v1.04");

    fs::create_directories(scratch.path() / "my logs");
    // A log folder whose name has a blank, to check the path that is passed to the program that
    // opens the log.
    RunControl blanks(window, folder.text() + "my logs\\");
    EXPECT_EQ(blanks.LogFilePath(), folder.text() + "my logs\\Tavelin.log");
    window.doCompress = window.doDecompress = window.doDefrag = false;
    // A run with nothing to do, only so that the log file exists.
    blanks.bGoClick();
    window.errorBoxes.clear();
    blanks.bViewLogClick();
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_EQ(window.caption, "Opening log file...");
    EXPECT_EQ(window.status, "Waiting...");
    // The whole path, blanks and all, as the system names the file.
    EXPECT_EQ(programs.waitForCalls(1),
              Lines{"notepad " + SystemPath(blanks.LogFilePath()).value().string()});
}

} // namespace
} // namespace tavelin
