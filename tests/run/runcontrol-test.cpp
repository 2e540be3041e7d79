#include "run/RunControl.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunState.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using Lines = std::vector<std::string>;

constexpr char kBuilding[] = "Building File List... (takes about five minutes) - Waiting...";
constexpr char kEmptySummary[] =
    "Done.  Log file saved to Tavelin.log. - Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB";

// How many lines of the log read exactly so.
long CountOf(const RunLogLines& log, const std::string& line) {
    const Lines lines = log.Lines();
    return std::count(lines.begin(), lines.end(), line);
}

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAVELIN_SKIP_WITHOUT_MOUNT(scratchMount, whyNot);
        scratch = scratchMount->path();
        tree = scratch / "tree";
        StopRequested = false;
        LastPollTick = services.ticks;
        SetDriveRoot(scratch);
        fs::create_directories(scratch / "logs");
        fs::create_directories(tree);
        window.path = "C:\\tree\\*";
    }

    fs::path File(const std::string& name, std::size_t size, double ageInDays) {
        const fs::path file = tree / name;
        fs::create_directories(file.parent_path());
        test::WriteFile(file, std::string(size, 'a'));
        test::SetAgeInDays(file, ageInDays);
        return file;
    }

    std::string LogFile() const { return ReadBytes(scratch / "logs" / "Tavelin.log"); }

    // The events that lock and unlock the window, in order.
    Lines LockEvents() const {
        Lines lockEvents;
        for (const std::string& event : window.events) {
            if (event.starts_with("go=") || event.starts_with("enable ") ||
                event.starts_with("disable ") || event == "terminate") {
                lockEvents.push_back(event);
            }
        }
        return lockEvents;
    }

    std::string whyNot;
    // tmpfs, so that a change of compression fails as "not supported" wherever /tmp lives.
    const std::unique_ptr<test::LoopMount> scratchMount =
        test::LoopMount::Create("tmpfs", "", test::kDefaultImageBytes, &whyNot);
    fs::path scratch;
    fs::path tree;
    test::FakeRunServices services;
    test::RecordingWindow window;
    RunControl control{window, "C:\\logs\\"};
};

std::string Joined(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

TEST_F(RunControlTest, RefusedInputShowsItsErrorBoxAndChangesNothing) {
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    const Lines firstLog = control.FLog.Lines();
    const std::string firstFile = LogFile();
    ASSERT_FALSE(firstFile.empty());
    File("file.txt", 1, 1);

    const std::string pathError =
        "Please enter a full local path, with a wild card.  For example, C:\\*";
    const std::string daysError = "Please enter a valid number of days.  For example, 90.";
    struct Case {
        const char* path;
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
        {"C:\\tree", "90", pathError},
        {"C:\\missing\\*", "90", pathError},
        {"C:\\tr*ee\\x", "90", pathError},
        {"C:\\tree\\file.txt\\*", "90", pathError},
        {"D:\\tree\\*", "90", pathError},
        {"C:\\missing\\*", "abc", pathError},
        {"C:\\tree\\*", "", daysError},
        {"C:\\tree\\*", "abc", daysError},
        {"C:\\tree\\*", "90 ", daysError},
        {"C:\\tree\\*", "\t90", daysError},
        {"C:\\tree\\*", "2147483648", daysError},
    };
    control.FAutoRun = true;
    for (const Case& c : cases) {
        window.path = c.path;
        window.days = c.days;
        window.events.clear();
        window.errorBoxes.clear();
        control.bGoClick();
        ASSERT_EQ(window.errorBoxes.size(), 1u) << c.path << " / " << c.days;
        EXPECT_EQ(window.errorBoxes[0].message, c.message) << c.path << " / " << c.days;
        EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
        EXPECT_TRUE(LockEvents().empty()) << c.path << " / " << c.days;
        EXPECT_EQ(window.caption, "Done.  Log file saved to Tavelin.log.");
        EXPECT_EQ(window.goCaption, "Go");
        EXPECT_TRUE(window.AllControlsEnabled());
        EXPECT_EQ(window.progress, 0);
        EXPECT_EQ(control.FLog.Lines(), firstLog);
        EXPECT_EQ(LogFile(), firstFile);
    }
    EXPECT_EQ(window.terminations, 0);
}

TEST_F(RunControlTest, AcceptsEveryDayCountThatParsesAndEveryDriveLetterCase) {
    File("91-days", 10, 91);
    window.doDecompress = false;
    window.doDefrag = false;
    struct Case {
        const char* path;
        const char* days;
        const char* lineKind;
    } const cases[] = {
        {"c:\\tree\\*", "90", "Compressing..."},
        {"C:\\tree\\*", " 90", "Compressing..."},
        {"C:\\tree\\*", "$5A", "Compressing..."},
        {"C:\\tree\\*", "0x5A", "Compressing..."},
        {"C:\\tree\\*", "+90", "Compressing..."},
        {"C:\\tree\\*", "0", "Compressing..."},
        {"C:\\tree\\*", "-5", "Compressing..."},
        {"C:\\tree\\*", "92", "No Action Necessary..."},
        {"C:\\tree\\*", "2147483647", "No Action Necessary..."},
        {"C:\\tree\\9*", "90", "Compressing..."},
    };
    for (const Case& c : cases) {
        window.path = c.path;
        window.days = c.days;
        control.bGoClick();
        EXPECT_TRUE(window.errorBoxes.empty()) << c.path << " / " << c.days;
        ASSERT_GE(control.FLog.Count(), 2u);
        EXPECT_EQ(control.FLog.Lines()[1],
                  std::string("(0/0) ") + c.lineKind + " - " + c.path[0] + ":\\tree\\91-days")
            << c.path << " / " << c.days;
    }
}

TEST_F(RunControlTest, LocksTheWindowForTheRunAndUnlocksItInOrder) {
    File("a", 10, 1);
    bool onlyStopEnabledDuringRun = false;
    LastPollTick = services.ticks - 51;
    window.onPump = [&] {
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
    EXPECT_EQ(control.FTotalListedBytes, 1);
    EXPECT_EQ(window.caption, "Done.  Log file saved to Tavelin.log.");
    EXPECT_EQ(window.status, "Files Checked:0  Comp'd:0MB  Decomp'd:0MB   N/A:0MB");
    // The pass over the empty list showed back what the window showed.
    EXPECT_EQ(window.percent, "Percent of Files Compressed: ?");

    window.doDefrag = false;
    control.bGoClick();
    EXPECT_EQ(control.FLog.Lines(), (Lines{"Percent of Files Compressed: 0%", kEmptySummary}));
}

TEST_F(RunControlTest, ListsFilesOnlyAndTotalsTheirSizes) {
    File("plain", 100, 1);
    File(".hidden", 20, 1);
    File("sub/.dot/deep", 3, 1);
    const fs::path readOnly = File("sub/read-only", 4000, 1);
    chmod(readOnly.c_str(), 0444);
    ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0644), 0);
    fs::create_symlink(tree / "plain", tree / "link");
    window.doDefrag = false;
    control.bGoClick();

    EXPECT_EQ(control.FTotalListedBytes, 1 + 100 + 20 + 3 + 4000);
    const Lines log = control.FLog.Lines();
    Lines fileLines(log.begin() + 1, log.end() - 2);
    for (std::string& line : fileLines) {
        line = line.substr(line.find(')') + 2); // without the numbering, which follows the walk
    }
    std::sort(fileLines.begin(), fileLines.end());
    const Lines expected = {
        "No Action Necessary... - C:\\tree\\.hidden",
        "No Action Necessary... - C:\\tree\\plain",
        "No Action Necessary... - C:\\tree\\sub\\.dot\\deep",
        "No Action Necessary... - C:\\tree\\sub\\read-only",
    };
    EXPECT_EQ(fileLines, expected);
    EXPECT_EQ(control.FLog.Lines().back(),
              "Done.  Log file saved to Tavelin.log. - Files Checked:4  Comp'd:0MB  Decomp'd:0MB   "
              "N/A:0MB");
    struct stat status {};
    ASSERT_EQ(stat(readOnly.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(RunControlTest, SavesTheLogWithExactBytesAndASecondRunReplacesIt) {
    // One file per level, so the breadth-first order is known.
    File("young", 1'500'000, 1);
    File("1/old", 2'500'000, 100);
    window.doDefrag = false;
    control.bGoClick();
    const Lines first = {
        kBuilding,
        "(0/1) No Action Necessary... - C:\\tree\\young",
        "(1/1) Compressing... - C:\\tree\\1\\old",
        "(1/1) ERROR: Operation not supported - C:\\tree\\1\\old",
        "Percent of Files Compressed: 0%",
        "Done.  Log file saved to Tavelin.log. - Files Checked:2  Comp'd:0MB  Decomp'd:0MB   "
        "N/A:2MB",
    };
    EXPECT_EQ(control.FLog.Lines(), first);
    EXPECT_EQ(LogFile(), Joined(first));
    EXPECT_EQ(window.status, "Files Checked:2  Comp'd:0MB  Decomp'd:0MB   N/A:2MB");
    EXPECT_EQ(window.percent, "Percent of Files Compressed: 0%");

    window.path = "C:\\tree\\nothing-matches*";
    control.bGoClick();
    const Lines second = {kBuilding, "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), second);
    EXPECT_EQ(LogFile(), Joined(second));
}

TEST_F(RunControlTest, UnwritableLogFailsTheSaveOnlyAndTheRunEndsNormally) {
    fs::create_directory(scratch / "logs" / "Tavelin.log");
    window.doCompress = window.doDecompress = window.doDefrag = false;
    control.FAutoRun = true;
    control.bGoClick();
    EXPECT_EQ(window.caption, "Done.  ERROR SAVING LOG FILE...");
    EXPECT_EQ(control.FLog.Lines(), (Lines{"Percent of Files Compressed: 0%", kEmptySummary}));
    EXPECT_TRUE(window.AllControlsEnabled());
    EXPECT_EQ(window.goCaption, "Go");
    EXPECT_EQ(window.terminations, 1);
    EXPECT_TRUE(fs::is_directory(scratch / "logs" / "Tavelin.log"));
}

TEST_F(RunControlTest, StopDuringTheListingEndsItAsFailedWithoutPassOrDefragmenter) {
    for (int i = 0; i < 5; ++i) {
        File("f" + std::to_string(i), 10, 400);
    }
    LastPollTick = services.ticks - 51;
    window.onPump = [&] { control.bGoClick(); };
    control.bGoClick();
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
    EXPECT_GT(clicks, 2);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 1);
    EXPECT_EQ(CountOf(control.FLog, kBuilding), 1);
    EXPECT_EQ(control.FLog.Count(), 4u);
    EXPECT_EQ(control.FLog.Lines()[1], "FAILED: ERROR BUILDING FILE LIST! - Waiting...");
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_EQ(CurrentRun, nullptr);

    // Once the run is over a click starts the next one.
    window.onPump = nullptr;
    control.bGoClick();
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 2);
    EXPECT_EQ(control.FLog.Count(), 1u + 5u * 2u + 2u);
}

// A click on Stop made while the run was busy at its end (saving its log,
// starting the defragmenter) waits in the window's queue; it must not become
// a click on Go once the run is over.
TEST_F(RunControlTest, StopClickedAtTheRunsEndStartsNothingAfterIt) {
    File("a", 10, 400);
    bool clickQueued = false;
    window.onCaption = [&](const std::string& caption) {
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
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "go=Stop"), 1);
    EXPECT_TRUE(control.FLog.Lines().back().starts_with("Done.  Log file saved to Tavelin.log."));
    EXPECT_EQ(window.goCaption, "Go");
    EXPECT_TRUE(window.AllControlsEnabled());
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
        if (control.FLog.Count() == 1) {
            ++listingPumps;
        }
    };
    control.bGoClick();
    ASSERT_GT(listingPumps, 0);

    const int lastPoll = listingPumps;
    listingPumps = 0;
    window.onPump = [&] {
        if (control.FLog.Count() == 1 && ++listingPumps == lastPoll) {
            control.bGoClick();
        }
    };
    control.bGoClick();
    const Lines expected = {kBuilding, "Cancelled...", "Percent of Files Compressed: 0%",
                            kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    EXPECT_EQ(control.FTotalListedBytes, 21);
}

TEST_F(RunControlTest, StopAtTheLastFileEndsThePassNormallyButStartsNoDefragmenter) {
    // Listed as larger than 2048000 bytes, each change is shown first.
    for (const char* name : {"a", "b"}) {
        const fs::path file = tree / name;
        test::WriteFile(file, "");
        fs::resize_file(file, 3'000'000);
        test::SetAgeInDays(file, 400);
    }
    window.onPump = [&] {
        if (window.caption.starts_with("(1/1)")) {
            control.bGoClick();
        }
    };
    control.bGoClick();
    ASSERT_EQ(control.FLog.Count(), 7u);
    EXPECT_TRUE(control.FLog.Lines()[3].starts_with("(1/1) Compressing... - C:\\tree\\"));
    EXPECT_TRUE(control.FLog.Lines()[4].starts_with("(1/1) ERROR: "));
    EXPECT_EQ(control.FLog.Lines()[5], "Percent of Files Compressed: 0%");
    EXPECT_EQ(CountOf(control.FLog, "Cancelled..."), 0);
    // One refresh before each change, and the run's last pump.
    EXPECT_EQ(window.pumps, 3);
    EXPECT_EQ(window.progress, 0);
}

TEST_F(RunControlTest, ExceptionInTheListingIsLoggedWithThePlatformsLastError) {
    File("a", 10, 400);
    LastPollTick = services.ticks - 51;
    bool failed = false;
    window.onPump = [&failed] {
        if (!std::exchange(failed, true)) {
            SetLastSystemError(EACCES);
            throw std::runtime_error("window failure");
        }
    };
    control.bGoClick();
    const Lines expected = {kBuilding,
                            "FAILED: ERROR BUILDING FILE LIST! - Windows Error: Permission denied",
                            "Percent of Files Compressed: 0%", kEmptySummary};
    EXPECT_EQ(control.FLog.Lines(), expected);
    EXPECT_TRUE(window.AllControlsEnabled());
}

TEST_F(RunControlTest, DefragmenterGetsTheCapitalDriveAndTheSwitch) {
    const fs::path record = scratch / "defrag-arguments";
    test::InstallRecordingProgram(scratch / "bin", "defrag", record);
    window.path = "c:\\tree\\*";
    window.doCompress = window.doDecompress = false;
    control.bGoClick();
    ASSERT_TRUE(test::WaitForFile(record));
    EXPECT_EQ(ReadBytes(record), "C:\n-f\n");
    EXPECT_EQ(control.FLog.Lines().front(), "Launching defragmenter... - Waiting...");
}

TEST_F(RunControlTest, ViewLogOpensTheLogFileOrSaysThereIsNone) {
    control.bViewLogClick();
    ASSERT_EQ(window.errorBoxes.size(), 1u);
    EXPECT_EQ(window.errorBoxes[0].message,
              "You must run Tavelin before a log file will be available.");
    EXPECT_EQ(window.errorBoxes[0].caption, "Tavelin - Error");
    EXPECT_EQ(window.caption, "Quorvel - Tavelin v1.04");

    fs::create_directories(scratch / "my logs");
    RunControl blanks(window, "C:\\my logs\\");
    EXPECT_EQ(blanks.LogFilePath(), "C:\\my logs\\Tavelin.log");
    window.doCompress = window.doDecompress = window.doDefrag = false;
    blanks.bGoClick();
    const fs::path record = scratch / "viewer-arguments";
    test::InstallRecordingProgram(scratch / "bin", "xdg-open", record);
    window.errorBoxes.clear();
    blanks.bViewLogClick();
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_EQ(window.caption, "Opening log file...");
    EXPECT_EQ(window.status, "Waiting...");
    ASSERT_TRUE(test::WaitForFile(record));
    EXPECT_EQ(ReadBytes(record), (scratch / "my logs" / "Tavelin.log").string() + "\n");
}

} // namespace
} // namespace tavelin
