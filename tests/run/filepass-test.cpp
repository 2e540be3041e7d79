#include "run/FilePass.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "platform/FileAttributes.h"
#include "platform/posix/DriveMapping.h"
#include "run/RunState.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kIntervalsPerDay = 864'000'000'000;
// With TZ=UTC, RunStart 45000.0 is this FileTime exactly.
constexpr std::int64_t kRunStartFileTime = (109205 + 45000) * kIntervalsPerDay;
constexpr LocalDateTime kRunStart = 45000.0;
constexpr std::int64_t kOneMillisecond = 10'000;

FileTime DaysBeforeRunStart(long double days, std::int64_t extraIntervals = 0) {
    return FileTime::FromInt64(kRunStartFileTime -
                               static_cast<std::int64_t>(days * kIntervalsPerDay) - extraIntervals);
}

mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

class FilePass : public ::testing::Test {
protected:
    // Without compress=, so only what the pass compresses is stored compressed.
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }

    void SetUp() override {
        TAVELIN_SKIP_WITHOUT_MOUNT(scratchMount, whyNot);
        scratch = scratchMount->path();
        setenv("TZ", "UTC", 1);
        StopRequested = false;
        run.RunStart = kRunStart;
        run.DayCount = 90;
        run.LastRefreshTick = services.ticks;
        run.display = {"Building File List... (takes about five minutes)", "Waiting...",
                       "Percent of Files Compressed: ?", 0};
        SetDriveRoot(scratch);
    }

    // Roots drive C: on the btrfs mount; false (the test then ends) without one.
    fs::path UseBtrfs() {
        SetDriveRoot(s_btrfs->path());
        fs::path folder =
            s_btrfs->path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        return folder;
    }

    void Add(const std::string& name, std::int64_t size, FileTime lastWrite,
             std::uint32_t attributes = faArchive) {
        list->Add("C:\\" + name, TCustomSearchRecObj{size, lastWrite, attributes, {}});
        run.TotalListedBytes += size;
    }

    void Pass() { log = PassOver(list, run); }

    // The log's lines of a pass over files.
    std::vector<std::string> PassOver(std::shared_ptr<TStringList> files, RunValues& values) {
        RunLogLines lines;
        RunFilePass(std::move(files), values, window, lines);
        return lines.Lines();
    }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;

    std::string whyNot;
    // tmpfs, so that a change of compression fails as "not supported" wherever /tmp lives.
    const std::unique_ptr<test::LoopMount> scratchMount =
        test::LoopMount::Create("tmpfs", "", test::kDefaultImageBytes, &whyNot);
    fs::path scratch;
    test::FakeRunServices services;
    test::RecordingWindow window;
    std::shared_ptr<TStringList> list = std::make_shared<TStringList>();
    RunValues run;
    std::vector<std::string> log;
};

std::unique_ptr<test::BtrfsMount> FilePass::s_btrfs;
std::string FilePass::s_whyNot;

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
        const auto one = std::make_shared<TStringList>();
        one->Add(std::string("C:\\missing\\") + c.name,
                 TCustomSearchRecObj{10, c.lastWrite, c.attributes, {}});
        RunValues values = run;
        values.DayCount = c.dayCount;
        window.doCompress = c.doCompress;
        window.doDecompress = c.doDecompress;
        log = PassOver(one, values);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), std::string("(0/0) ") + c.expected + " - C:\\missing\\" + c.name)
            << c.name;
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
    EXPECT_EQ(run.display.StatusLine2, "C:\\plain-98");
    // Nothing needed a refresh: the window still shows what it showed.
    EXPECT_EQ(window.pumps, 0);
    EXPECT_TRUE(window.events.empty());

    const auto single = std::make_shared<TStringList>();
    single->Add("C:\\compressed-999",
                TCustomSearchRecObj{999, DaysBeforeRunStart(1), faCompressed, {}});
    RunValues values;
    values.RunStart = kRunStart;
    values.DayCount = 90;
    values.TotalListedBytes = 1000;
    window.doDecompress = false;
    PassOver(single, values);
    EXPECT_EQ(values.display.PercentText, "Percent of Files Compressed: 100%");
}

TEST_F(FilePass, NumbersFilesFromZeroToCountMinusOne) {
    for (int i = 0; i < 100; ++i) {
        Add("f" + std::to_string(i), 1, DaysBeforeRunStart(1));
    }
    Pass();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), "(0/99) No Action Necessary... - C:\\f0");
    EXPECT_EQ(log[42], "(42/99) No Action Necessary... - C:\\f42");
    EXPECT_EQ(log.back(), "(99/99) No Action Necessary... - C:\\f99");
    EXPECT_EQ(run.counters.FilesChecked, 100);
}

TEST_F(FilePass, RefreshesBeforeChangingFilesLargerThan2048000Bytes) {
    Add("young", 5'000'000, DaysBeforeRunStart(1), faCompressed);
    Add("exactly-limit", 2048000, DaysBeforeRunStart(400));
    Add("one-byte-more", 2048001, DaysBeforeRunStart(400));
    window.doDecompress = false;
    Pass();
    // Neither old file exists, so both changes fail; the refresh comes before the change.
    ASSERT_EQ(window.pumps, 1);
    const std::vector<std::string> expectedEvents = {
        "caption=(2/2) Compressing...", "status=C:\\one-byte-more",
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

TEST_F(FilePass, UnconvertibleTimeGivesTheErrorLineAloneAndRefreshesOnTheSameRule) {
    // One hour east of UTC: the latest FileTime has no local time.
    setenv("TZ", "UTC-1", 1);
    Add("far-future", 10, FileTime::FromInt64(INT64_MAX));
    run.LastRefreshTick = services.ticks - 5001;
    Pass();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("(0/0) ERROR: ")) << log[0];
    EXPECT_TRUE(log[0].ends_with(" - C:\\far-future")) << log[0];
    EXPECT_EQ(window.pumps, 1);
    EXPECT_EQ(window.caption + " - " + window.status, log[0]);
    EXPECT_EQ(run.counters.FilesChecked, 1);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

TEST_F(FilePass, StopSeenBeforeTheFirstFileLogsOnlyCancelled) {
    Add("a", 10, DaysBeforeRunStart(1));
    StopRequested = true;
    Pass();
    EXPECT_EQ(log, std::vector<std::string>{"Cancelled..."});
    EXPECT_EQ(run.counters.FilesChecked, 0);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

TEST_F(FilePass, FailingFileCountsAsCheckedOnlyAndKeepsTheDisplayValues) {
    Add("compressed", 300, DaysBeforeRunStart(400), faCompressed);
    Add("gone", 700, DaysBeforeRunStart(400));
    Pass();
    const std::vector<std::string> expected = {
        "(0/1) No Action Necessary... - C:\\compressed",
        "(1/1) Compressing... - C:\\gone",
        "(1/1) ERROR: No such file or directory - C:\\gone",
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
    const fs::path file = scratch / "kept";
    test::WriteFile(file, "data");
    chmod(file.c_str(), 0444);
    Add("kept", 4, DaysBeforeRunStart(1), faReadOnly | faArchive);
    run.LastRefreshTick = services.ticks - 5001;
    mode_t modeDuringStep = 0;
    window.onPump = [&] { modeDuringStep = ModeOf(file); };
    Pass();
    EXPECT_EQ(log, std::vector<std::string>{"(0/0) No Action Necessary... - C:\\kept"});
    EXPECT_EQ(window.pumps, 1);
    EXPECT_NE(modeDuringStep & S_IWUSR, 0u);
    EXPECT_EQ(ModeOf(file), 0444u);
}

TEST_F(FilePass, ReadOnlyFileWhoseChangeFailsIsReadOnlyAgain) {
    // Not btrfs: the change fails with the system's "not supported".
    const fs::path file = scratch / "old";
    test::WriteFile(file, test::CompressibleText(4096));
    chmod(file.c_str(), 0444);
    Add("old", 4096, DaysBeforeRunStart(400), faReadOnly | faArchive);
    Pass();
    const std::vector<std::string> expected = {
        "(0/0) Compressing... - C:\\old",
        "(0/0) ERROR: Operation not supported - C:\\old",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(run.counters.FilesChecked, 1);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

TEST_F(FilePass, CompressesAndDecompressesOnBtrfsAndCountsTheBytes) {
    TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
    const fs::path folder = UseBtrfs();
    const std::string name = folder.filename().string();
    const std::string text = test::CompressibleText(256 * 1024);
    test::WriteFile(folder / "old", text);
    test::WriteFile(folder / "young", text);
    Add(name + "\\old", 256 * 1024, DaysBeforeRunStart(100));
    Add(name + "\\young", 256 * 1024, DaysBeforeRunStart(100));
    Pass(); // both older: both compressed
    ASSERT_TRUE(test::HasEncodedExtents(folder / "young"));

    const auto second = std::make_shared<TStringList>();
    second->Add("C:\\" + name + "\\young",
                TCustomSearchRecObj{256 * 1024, DaysBeforeRunStart(10), faCompressed, {}});
    RunValues values = run;
    values.counters = {};
    log = PassOver(second, values);
    EXPECT_EQ(log, std::vector<std::string>{"(0/0) Decompressing... - C:\\" + name + "\\young"});
    EXPECT_EQ(values.counters.NewlyDecompressedBytes, 256 * 1024);
    EXPECT_EQ(values.counters.CheckedBytes, 1 + 256 * 1024);
    EXPECT_EQ(values.counters.CompressedBytes, 0);
    EXPECT_FALSE(test::HasEncodedExtents(folder / "young"));
    EXPECT_TRUE(test::HasEncodedExtents(folder / "old"));
    EXPECT_EQ(test::Sha256Uncached(folder / "young"), test::Sha256(text));

    EXPECT_EQ(run.counters.NewlyCompressedBytes, 2 * 256 * 1024);
    EXPECT_EQ(run.counters.CompressedBytes, 2 * 256 * 1024);
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 100%");
}

TEST_F(FilePass, OneFileInFlightStopDuringTheRefreshBeforeACompressionFinishesThatFileOnly) {
    TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
    services.filesInFlight = 1;
    const fs::path folder = UseBtrfs();
    const std::string name = folder.filename().string();
    const std::string text = test::CompressibleText(3'000'000);
    test::WriteFile(folder / "large", text);
    test::WriteFile(folder / "next", text);
    Add(name + "\\large", 3'000'000, DaysBeforeRunStart(100));
    Add(name + "\\next", 3'000'000, DaysBeforeRunStart(100));
    window.onPump = [] { StopRequested = true; };
    Pass();
    const std::vector<std::string> expected = {
        "(0/1) Compressing... - C:\\" + name + "\\large",
        "Cancelled...",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(window.pumps, 1);
    EXPECT_TRUE(test::HasEncodedExtents(folder / "large"));
    EXPECT_FALSE(test::HasEncodedExtents(folder / "next"));
    EXPECT_EQ(run.counters.FilesChecked, 1);
    EXPECT_EQ(run.counters.NewlyCompressedBytes, 3'000'000);
    // The pass ends showing the figures after the file it finished.
    EXPECT_EQ(run.display.PercentText, "Percent of Files Compressed: 100%");
    EXPECT_EQ(run.display.ProgressValue, 50);
}

// The same mixed tree twice, changed one file at a time and with files in
// flight: the lines, their order, the error lines and the counters agree.
TEST_F(FilePass, FilesInFlightChangeNothingTheUserSees) {
    TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
    const fs::path folder = UseBtrfs();
    const auto passOver = [&](const std::string& tree, unsigned filesInFlight) {
        const fs::path root = folder / tree;
        fs::create_directories(root);
        const auto files = std::make_shared<TStringList>();
        RunValues values = run;
        const auto add = [&](const std::string& name, std::size_t size, long double days,
                             std::uint32_t attributes, mode_t mode) {
            test::WriteFile(root / name, test::CompressibleText(size));
            chmod((root / name).c_str(), mode);
            files->Add(
                "C:\\" + folder.filename().string() + "\\" + tree + "\\" + name,
                TCustomSearchRecObj{
                    static_cast<std::int64_t>(size), DaysBeforeRunStart(days), attributes, {}});
            values.TotalListedBytes += static_cast<std::int64_t>(size);
        };
        for (int i = 0; i < 12; ++i) {
            add("old" + std::to_string(i), 40'000 + 70'000 * i, 100, faArchive, 0644);
            add("young" + std::to_string(i), 1000, 1, faArchive, 0644);
        }
        add("old-read-only", 300'000, 100, faReadOnly, 0444);
        files->Add("C:\\" + folder.filename().string() + "\\" + tree + "\\gone",
                   TCustomSearchRecObj{5, DaysBeforeRunStart(100), faArchive, {}});
        add("last", 2'500'000, 100, faArchive, 0644);
        services.filesInFlight = filesInFlight;
        std::vector<std::string> lines = PassOver(files, values);
        for (std::string& line : lines)
            line.replace(line.find(tree), tree.size(), "tree");
        EXPECT_TRUE(test::HasEncodedExtents(root / "old11"));
        EXPECT_EQ(ModeOf(root / "old-read-only"), 0444u);
        return std::pair(lines, values.counters);
    };
    const auto [oneAtATime, oneCounters] = passOver("serial", 1);
    const auto [inFlight, flightCounters] = passOver("parallel", 4);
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
    TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
    const fs::path folder = UseBtrfs();
    const std::string name = folder.filename().string();
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        test::WriteFile(folder / std::to_string(i), test::CompressibleText(2'100'000));
        Add(name + "\\" + std::to_string(i), 2'100'000, DaysBeforeRunStart(100));
    }
    services.filesInFlight = 4;
    window.onPump = [] { StopRequested = true; };
    Pass();

    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "Cancelled...");
    const std::size_t logged = log.size() - 1;
    EXPECT_EQ(static_cast<std::size_t>(run.counters.FilesChecked), logged);
    for (int i = 0; i < kFiles; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index < logged) {
            EXPECT_EQ(log[index], "(" + std::to_string(i) + "/9) Compressing... - C:\\" + name +
                                      "\\" + std::to_string(i));
        }
        EXPECT_EQ(test::HasEncodedExtents(folder / std::to_string(i)), index < logged) << i;
    }
    EXPECT_LT(logged, static_cast<std::size_t>(kFiles));
}

TEST_F(FilePass, FilesChangedSinceTheListingGiveErrorLinesAndStayAsTheyAre) {
    TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
    const fs::path folder = UseBtrfs();
    const std::string name = folder.filename().string();
    test::WriteFile(folder / "made-read-only", test::CompressibleText(8192));
    chmod((folder / "made-read-only").c_str(), 0444);
    fs::create_directory(folder / "now-a-folder");
    Add(name + "\\deleted", 8192, DaysBeforeRunStart(100));
    Add(name + "\\made-read-only", 8192, DaysBeforeRunStart(100));
    Add(name + "\\now-a-folder", 8192, DaysBeforeRunStart(100));
    Pass();
    ASSERT_EQ(log.size(), 6u);
    const std::string base = "C:\\" + name + "\\";
    EXPECT_EQ(log[1], "(0/2) ERROR: No such file or directory - " + base + "deleted");
    EXPECT_EQ(log[3], "(1/2) ERROR: Permission denied - " + base + "made-read-only");
    EXPECT_TRUE(log[5].starts_with("(2/2) ERROR: ")) << log[5];
    EXPECT_TRUE(log[5].ends_with(" - " + base + "now-a-folder")) << log[5];
    EXPECT_EQ(ModeOf(folder / "made-read-only"), 0444u);
    EXPECT_FALSE(test::HasEncodedExtents(folder / "made-read-only"));
    EXPECT_TRUE(fs::is_directory(folder / "now-a-folder"));
    EXPECT_EQ(run.counters.FilesChecked, 3);
    EXPECT_EQ(run.counters.CheckedBytes, 1);
}

} // namespace
} // namespace tavelin
