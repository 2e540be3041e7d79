#include "ChangeGate.h"
#include "FilePassTesting.h"
#include "FilePermissions.h"
#include "platform/ProgramErrors.h"
#include "platform/SystemError.h"
#include "run/ChangesAhead.h"
#include "support/FileWriting.h"
#include "support/OwnStateFolder.h"
#include "support/ProgramFolder.h"
#include "support/SystemErrorCodes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::DaysBeforeRunStart;
using Lines = std::vector<std::string>;

constexpr std::int64_t kOneMillisecond = 10'000;
using test::kReadOnly;
using test::PermissionsOf;
// What both systems show of a file made writable for its step.
constexpr fs::perms kWritable = fs::perms::owner_write;

std::string ErrorText(std::uint32_t code) {
    return "ERROR: " + SystemErrorText(code);
}

// A pass over files in a temporary folder, whose changes of compression the
// double makes: they succeed unless a test chooses a failure.
class FilePass : public test::FilePassTest {
protected:
    FilePass() {
        folderText = folder.text();
        services.DoubleTheChanges();
    }

    // An empty file of this name in the folder; the list gives its size.
    fs::path File(const std::string& name) const {
        const fs::path file = scratch.path() / name;
        test::WriteFile(file, "");
        return file;
    }

    static void MakeReadOnly(const fs::path& file) { fs::permissions(file, kReadOnly); }

    // The paths the double was asked to change, in any order.
    std::set<std::string> ChangedPaths() const {
        std::set<std::string> paths;
        for (const test::CompressionChange& change : services.Changes())
            paths.insert(change.path);
        return paths;
    }

    const test::TempDir scratch;
    const test::ProgramFolder folder{scratch.path()};
    const test::OwnStateFolder stateFolder;
};

TEST_F(FilePass, DecidesByAgeFromTheClickOnGo) {
    struct Case {
        const char* name;
        std::int32_t dayCount;
        FileTime lastWrite;
        std::uint32_t attributes;
        bool doCompress;
        bool doDecompress;
        const char* expected;
    } const cases[] = {
        {"exactly-90-days", 90, DaysBeforeRunStart(90), faCompressed, true, true,
         "Decompressing..."},
        {"90-days-1-ms", 90, DaysBeforeRunStart(90, kOneMillisecond), 0, true, true,
         "Compressing..."},
        {"in-the-future", 90, DaysBeforeRunStart(-3), faCompressed, true, true, "Decompressing..."},
        {"day-count-0-written-before", 0, DaysBeforeRunStart(0, kOneMillisecond), 0, true, true,
         "Compressing..."},
        {"day-count-0-written-at-go", 0, DaysBeforeRunStart(0), faCompressed, true, true,
         "Decompressing..."},
        {"day-count-minus-5-within", -5, DaysBeforeRunStart(-4), 0, true, true, "Compressing..."},
        {"day-count-minus-5-exactly", -5, DaysBeforeRunStart(-5), faCompressed, true, true,
         "Decompressing..."},
        {"older-compressed", 90, DaysBeforeRunStart(400), faCompressed, true, true,
         "No Action Necessary..."},
        {"older-not-wanted", 90, DaysBeforeRunStart(400), 0, false, true, "No Action Necessary..."},
        {"younger-plain", 90, DaysBeforeRunStart(1), 0, true, true, "No Action Necessary..."},
        {"younger-not-wanted", 90, DaysBeforeRunStart(1), faCompressed, true, false,
         "No Action Necessary..."},
    };
    for (const Case& c : cases) {
        const std::string path = folderText + "missing\\" + c.name;
        const auto one = std::make_shared<TStringList>();
        one->Add(path, TCustomSearchRecObj{10, c.lastWrite, c.attributes, {}});
        RunContext& values = OtherRun();
        values.DayCount = c.dayCount;
        values.choices.compress = c.doCompress;
        values.choices.decompress = c.doDecompress;
        log = PassOver(one, values);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), std::string("(0/0) ") + c.expected + " - " + path) << c.name;
    }
}

TEST_F(FilePass, CountsBytesOfUnchangedFilesAndRoundsThePercentageToEven) {
    Add("compressed-101", 101, DaysBeforeRunStart(400), faCompressed);
    Add("plain-98", 98, DaysBeforeRunStart(1));
    Pass();
    EXPECT_EQ(run.counters.CheckedBytes, 200);
    EXPECT_EQ(run.counters.CompressedBytes, 101);
    EXPECT_EQ(run.counters.FilesChecked, 2);
    EXPECT_EQ(run.counters.NewlyCompressedBytes, 0);
    EXPECT_EQ(run.counters.NewlyDecompressedBytes, 0);
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 50%");
    EXPECT_EQ(run.display.ProgressValue, 100);
    EXPECT_EQ(run.display.StatusLine1, "(1/1) No Action Necessary...");
    EXPECT_EQ(run.display.StatusLine2, folderText + "plain-98");
    // Nothing needed a refresh: the window still shows what it showed.
    EXPECT_EQ(window.pumps, 0);
    EXPECT_TRUE(window.events.empty());

    const auto single = std::make_shared<TStringList>();
    single->Add(folderText + "compressed-999",
                TCustomSearchRecObj{999, DaysBeforeRunStart(1), faCompressed, {}});
    RunContext& values = OtherRun();
    values.FTotalListedBytes = 1000;
    values.choices.decompress = false;
    PassOver(single, values);
    EXPECT_EQ(values.display.PercentText, "Percent of Files Compressed: 100%");
}

TEST_F(FilePass, ChangedFilesCountTheirBytes) {
    File("old-a");
    File("old-b");
    File("young");
    Add("old-a", 300, DaysBeforeRunStart(100));
    Add("old-b", 500, DaysBeforeRunStart(100));
    Add("young", 200, DaysBeforeRunStart(10), faCompressed);
    Pass();
    const Lines expected = {
        "(0/2) Compressing... - " + folderText + "old-a",
        "(1/2) Compressing... - " + folderText + "old-b",
        "(2/2) Decompressing... - " + folderText + "young",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(run.counters.NewlyCompressedBytes, 800);
    EXPECT_EQ(run.counters.NewlyDecompressedBytes, 200);
    EXPECT_EQ(run.counters.CompressedBytes, 800);
    EXPECT_EQ(run.counters.CheckedBytes, 1001);
    EXPECT_EQ(run.counters.FilesChecked, 3);
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 80%"); // 79.92
    EXPECT_EQ(run.display.ProgressValue, 100);
    std::vector<test::CompressionChange> changes = services.Changes();
    std::sort(changes.begin(), changes.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    const std::vector<test::CompressionChange> expectedChanges = {
        {folderText + "old-a", CompressionState::Default},
        {folderText + "old-b", CompressionState::Default},
        {folderText + "young", CompressionState::None},
    };
    EXPECT_EQ(changes, expectedChanges);
}

TEST_F(FilePass, NumbersFilesFromZeroToCountMinusOne) {
    for (int i = 0; i < 100; ++i) {
        Add("f" + std::to_string(i), 1, DaysBeforeRunStart(1));
    }
    Pass();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), "(0/99) No Action Necessary... - " + folderText + "f0");
    EXPECT_EQ(log[42], "(42/99) No Action Necessary... - " + folderText + "f42");
    EXPECT_EQ(log.back(), "(99/99) No Action Necessary... - " + folderText + "f99");
    EXPECT_EQ(run.counters.FilesChecked, 100);
}

TEST_F(FilePass, RefreshesBeforeChangingFilesLargerThan2048000Bytes) {
    Add("young", 5'000'000, DaysBeforeRunStart(1), faCompressed);
    Add("exactly-limit", 2048000, DaysBeforeRunStart(400));
    Add("one-byte-more", 2048001, DaysBeforeRunStart(400));
    run.choices.decompress = false;
    Pass();
    // Neither old file exists, so both changes fail; the refresh comes before the change.
    ASSERT_EQ(window.pumps, 1);
    const Lines expectedEvents = {
        "caption=(2/2) Compressing...", "status=" + folderText + "one-byte-more",
        // Percentage and progress still show the state after the last file that succeeded.
        "percent=Percent of Files Compressed: 100%", "progress=55", "pump"};
    EXPECT_EQ(window.events, expectedEvents);
}

TEST_F(FilePass, RefreshesWhenMoreThan5SecondsPassedAndRestartsTheInterval) {
    run.LastRefreshTick = services.ticks - 5001;
    Add("a", 10, DaysBeforeRunStart(1));
    Add("b", 10, DaysBeforeRunStart(1));
    Pass();
    EXPECT_EQ(window.pumps, 1);
    EXPECT_EQ(window.caption, "(0/1) No Action Necessary...");
    EXPECT_EQ(window.percent, "Percent of Files Compressed: ?");

    window.pumps = 0;
    run.LastRefreshTick = services.ticks - 5000;
    Pass();
    EXPECT_EQ(window.pumps, 0);
}

TEST_F(FilePass, StopSeenBeforeTheFirstFileLogsOnlyCancelled) {
    Add("a", 10, DaysBeforeRunStart(1));
    run.StopRequested = true;
    Pass();
    EXPECT_EQ(log, Lines{"Cancelled..."});
    EXPECT_EQ(run.counters.FilesChecked, 0);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

TEST_F(FilePass, FailingFileCountsAsCheckedOnlyAndKeepsTheDisplayValues) {
    Add("compressed", 300, DaysBeforeRunStart(400), faCompressed);
    Add("gone", 700, DaysBeforeRunStart(400));
    Pass();
    const Lines expected = {
        "(0/1) No Action Necessary... - " + folderText + "compressed",
        "(1/1) Compressing... - " + folderText + "gone",
        "(1/1) " + ErrorText(test::kFileNotFoundCode) + " - " + folderText + "gone",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(run.counters.FilesChecked, 2);
    EXPECT_EQ(run.counters.CheckedBytes, 301);
    EXPECT_EQ(run.counters.CompressedBytes, 300);
    EXPECT_EQ(run.counters.NewlyCompressedBytes, 0);
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 100%");
    EXPECT_EQ(run.display.ProgressValue, 30); // 301 of 1001 listed bytes
}

TEST_F(FilePass, ReadOnlyFileIsWritableDuringItsStepAndReadOnlyAfterIt) {
    const fs::path file = File("kept");
    MakeReadOnly(file);
    Add("kept", 4, DaysBeforeRunStart(1), faReadOnly | faArchive);
    run.LastRefreshTick = services.ticks - 5001;
    fs::perms duringStep = fs::perms::none;
    window.onPump = [&] { duringStep = PermissionsOf(file); };
    Pass();
    EXPECT_EQ(log, Lines{"(0/0) No Action Necessary... - " + folderText + "kept"});
    EXPECT_EQ(window.pumps, 1);
    EXPECT_NE(duringStep & kWritable, fs::perms::none);
    EXPECT_EQ(PermissionsOf(file), kReadOnly);
}

// The double refuses a read-only file, so a change it was asked for shows
// that the file was writable for it.
TEST_F(FilePass, ReadOnlyFileIsWritableForItsChangeAndReadOnlyAgainWhetherItSucceedsOrFails) {
    struct Case {
        std::uint32_t failureCode;
        std::int64_t checkedBytes;
    } const cases[] = {{0, 1 + 4096}, {test::kNotSupportedCode, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failureCode);
        services.DoubleTheChanges(c.failureCode);
        const std::string name = "old-" + std::to_string(c.failureCode);
        const fs::path file = File(name);
        MakeReadOnly(file);
        const auto one = std::make_shared<TStringList>();
        one->Add(folderText + name,
                 TCustomSearchRecObj{4096, DaysBeforeRunStart(400), faReadOnly | faArchive, {}});
        RunContext& values = OtherRun();
        values.FTotalListedBytes += 4096;
        log = PassOver(one, values);

        Lines expected = {"(0/0) Compressing... - " + folderText + name};
        if (c.failureCode != 0)
            expected.push_back("(0/0) " + ErrorText(c.failureCode) + " - " + folderText + name);
        EXPECT_EQ(log, expected);
        ASSERT_FALSE(services.Changes().empty());
        EXPECT_EQ(services.Changes().back(),
                  (test::CompressionChange{folderText + name, CompressionState::Default}));
        EXPECT_EQ(PermissionsOf(file), kReadOnly);
        EXPECT_EQ(values.counters.FilesChecked, 1);
        EXPECT_EQ(values.counters.CheckedBytes, c.checkedBytes);
    }
}

// Once a change has found the disk full, the run decompresses nothing more:
// each later decompression gets the line for lack of space without the file
// being asked for, while compressions, which take room back, go on. The
// next run tries again. The double fails the change as a disk filled by
// others between the check for room and the rewrite would.
TEST_F(FilePass, AfterAFullDiskNoFileIsDecompressedForTheRestOfTheRun) {
    services.filesInFlight = 1;
    services.DoubleTheChanges(test::kDiskFullCode);
    for (const char* name : {"young", "old", "young-later"})
        File(name);
    Add("young", 4096, DaysBeforeRunStart(1), faCompressed | faArchive);
    Add("old", 4096, DaysBeforeRunStart(100));
    Add("young-later", 4096, DaysBeforeRunStart(1), faCompressed | faArchive);
    Pass();
    const Lines expected = {
        "(0/2) Decompressing... - " + folderText + "young",
        "(0/2) " + ErrorText(test::kDiskFullCode) + " - " + folderText + "young",
        "(1/2) Compressing... - " + folderText + "old",
        "(1/2) " + ErrorText(test::kDiskFullCode) + " - " + folderText + "old",
        "(2/2) Decompressing... - " + folderText + "young-later",
        "(2/2) " + ErrorText(kErrorNoRoomToDecompress) + " - " + folderText + "young-later",
    };
    EXPECT_EQ(log, expected);
    const std::vector<test::CompressionChange> asked = {
        {folderText + "young", CompressionState::None},
        {folderText + "old", CompressionState::Default},
    };
    EXPECT_EQ(services.Changes(), asked);

    services.DoubleTheChanges();
    const auto next = std::make_shared<TStringList>();
    next->Add(folderText + "young-later",
              TCustomSearchRecObj{4096, DaysBeforeRunStart(1), faCompressed | faArchive, {}});
    EXPECT_EQ(PassOver(next, OtherRun()),
              Lines{"(0/0) Decompressing... - " + folderText + "young-later"});
}

TEST_F(FilePass, OneFileInFlightStopDuringTheRefreshBeforeACompressionFinishesThatFileOnly) {
    services.filesInFlight = 1;
    File("large");
    File("next");
    Add("large", 3'000'000, DaysBeforeRunStart(100));
    Add("next", 3'000'000, DaysBeforeRunStart(100));
    window.onPump = [this] { run.StopRequested = true; };
    Pass();
    const Lines expected = {
        "(0/1) Compressing... - " + folderText + "large",
        "Cancelled...",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(window.pumps, 1);
    EXPECT_EQ(ChangedPaths(), std::set<std::string>{folderText + "large"});
    EXPECT_EQ(run.counters.FilesChecked, 1);
    EXPECT_EQ(run.counters.NewlyCompressedBytes, 3'000'000);
    // The pass ends showing the figures after the file it finished.
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 100%");
    EXPECT_EQ(run.display.ProgressValue, 50);
}

// The same mixed tree twice, changed one file at a time and with files in
// flight: the lines, their order, the error lines and the counters agree.
TEST_F(FilePass, FilesInFlightChangeNothingTheUserSees) {
    const auto passOver = [&](const std::string& tree, unsigned filesInFlight) {
        fs::create_directories(scratch.path() / tree);
        const std::string treeText = folderText + tree + "\\";
        const auto files = std::make_shared<TStringList>();
        RunContext& values = OtherRun();
        const auto add = [&](const std::string& name, std::int64_t size, long double days,
                             std::uint32_t attributes) {
            files->Add(treeText + name,
                       TCustomSearchRecObj{size, DaysBeforeRunStart(days), attributes, {}});
            values.FTotalListedBytes += size;
        };
        for (int i = 0; i < 12; ++i) {
            File(tree + "/old" + std::to_string(i));
            add("old" + std::to_string(i), 40'000 + 70'000 * i, 100, faArchive);
            File(tree + "/young" + std::to_string(i));
            add("young" + std::to_string(i), 1000, 1, faArchive);
        }
        MakeReadOnly(File(tree + "/old-read-only"));
        add("old-read-only", 300'000, 100, faReadOnly);
        add("gone", 5, 100, faArchive);
        File(tree + "/last");
        add("last", 2'500'000, 100, faArchive);
        services.filesInFlight = filesInFlight;
        Lines lines = PassOver(files, values);
        for (std::string& line : lines)
            line.replace(line.find(tree), tree.size(), "tree");
        const std::set<std::string> changed = ChangedPaths();
        EXPECT_EQ(
            std::count_if(changed.begin(), changed.end(),
                          [&](const std::string& path) { return path.starts_with(treeText); }),
            14);
        EXPECT_TRUE(changed.contains(treeText + "old11"));
        EXPECT_EQ(PermissionsOf(scratch.path() / tree / "old-read-only"), kReadOnly);
        return std::pair(lines, values.counters);
    };
    const auto [oneAtATime, oneCounters] = passOver("serial", 1);
    const auto [inFlight, flightCounters] = passOver("parallel", 16);
    EXPECT_EQ(inFlight, oneAtATime);
    EXPECT_EQ(flightCounters.CheckedBytes, oneCounters.CheckedBytes);
    EXPECT_EQ(flightCounters.CompressedBytes, oneCounters.CompressedBytes);
    EXPECT_EQ(flightCounters.NewlyCompressedBytes, oneCounters.NewlyCompressedBytes);
    EXPECT_EQ(flightCounters.FilesChecked, 27);
    EXPECT_EQ(std::count_if(inFlight.begin(), inFlight.end(),
                            [](const std::string& line) {
                                return line.find("ERROR: ") != std::string::npos;
                            }),
              1);
}

// Stop with several files in flight: the files already started finish and
// are logged, in their order, before "Cancelled..."; no file is changed
// without its line.
TEST_F(FilePass, StopWithFilesInFlightLogsEveryChangedFileFirst) {
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        File(std::to_string(i));
        Add(std::to_string(i), 2'100'000, DaysBeforeRunStart(100));
    }
    services.filesInFlight = 4;
    window.onPump = [this] { run.StopRequested = true; };
    Pass();

    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "Cancelled...");
    const std::size_t logged = log.size() - 1;
    EXPECT_EQ(static_cast<std::size_t>(run.counters.FilesChecked), logged);
    std::set<std::string> loggedPaths;
    for (std::size_t i = 0; i < logged; ++i) {
        const std::string path = folderText + std::to_string(i);
        EXPECT_EQ(log[i], "(" + std::to_string(i) + "/9) Compressing... - " + path);
        loggedPaths.insert(path);
    }
    EXPECT_EQ(ChangedPaths(), loggedPaths);
    EXPECT_LT(logged, static_cast<std::size_t>(kFiles));
}

// Stop while every worker is busy and more files wait for one. The test
// holds each change until it lets it go: with every worker holding a file,
// it lets one change finish, so that its worker takes the next waiting file,
// then clicks Stop. The files under way are then the list's first ones only
// if workers take waiting files in list order; the pass must finish exactly
// those, log each, and start none of the files still waiting.
TEST_F(FilePass, StopWithMoreFilesInFlightThanWorkersFinishesExactlyTheStartedFiles) {
    constexpr unsigned kWorkers = ChangesAhead::kChangeThreads;
    constexpr unsigned kFiles = 3 * kWorkers;
    for (unsigned i = 0; i < kFiles; ++i) {
        File(std::to_string(i));
        // Large enough that the window is refreshed, and so pumped, before
        // the pass waits for the file's change.
        Add(std::to_string(i), 2'100'000, DaysBeforeRunStart(100));
    }
    services.filesInFlight = 2 * kWorkers;
    // Every pump is due, so that the pass pumps while it waits for a change.
    services.tickStep = 51;
    test::ChangeGate gate;
    services.beforeChange = [&] { gate.Pass(); };
    int pumps = 0;
    window.onPump = [&] {
        if (++pumps == 1) {
            gate.WaitForChangesStarted(kWorkers);
            gate.Open(1);
            gate.WaitForChangesStarted(kWorkers + 1);
            run.StopRequested = true;
        } else if (pumps == 2) {
            // Only once the pass has seen the Stop: a change let go before
            // might take a waiting file and rightly be logged.
            gate.Open(kFiles);
        }
    };
    Pass();

    const unsigned startedFiles = kWorkers + 1;
    Lines expected;
    std::set<std::string> started;
    for (unsigned i = 0; i < startedFiles; ++i) {
        const std::string path = folderText + std::to_string(i);
        expected.push_back("(" + std::to_string(i) + "/" + std::to_string(kFiles - 1) +
                           ") Compressing... - " + path);
        started.insert(path);
    }
    expected.push_back("Cancelled...");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ChangedPaths(), started);
    EXPECT_EQ(run.counters.FilesChecked, static_cast<std::int32_t>(startedFiles));
}

TEST_F(FilePass, FilesChangedSinceTheListingGiveErrorLinesAndStayAsTheyAre) {
    MakeReadOnly(File("made-read-only"));
    fs::create_directory(scratch.path() / "now-a-folder");
    Add("deleted", 8192, DaysBeforeRunStart(100));
    Add("made-read-only", 8192, DaysBeforeRunStart(100));
    Add("now-a-folder", 8192, DaysBeforeRunStart(100));
    Pass();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[1],
              "(0/2) " + ErrorText(test::kFileNotFoundCode) + " - " + folderText + "deleted");
    EXPECT_EQ(log[3], "(1/2) " + ErrorText(test::kAccessDeniedCode) + " - " + folderText +
                          "made-read-only");
    EXPECT_TRUE(log[5].starts_with("(2/2) ERROR: ")) << log[5];
    EXPECT_TRUE(log[5].ends_with(" - " + folderText + "now-a-folder")) << log[5];
    EXPECT_EQ(PermissionsOf(scratch.path() / "made-read-only"), kReadOnly);
    EXPECT_TRUE(services.Changes().empty());
    EXPECT_TRUE(fs::is_directory(scratch.path() / "now-a-folder"));
    EXPECT_EQ(run.counters.FilesChecked, 3);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

} // namespace
} // namespace tavelin
