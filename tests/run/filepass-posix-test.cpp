// The pass over what only Linux has: a real btrfs, and file times without a
// local time (Wine converts every FileTime, wrapping past the last one).
#include "ChangeGate.h"
#include "FilePassTesting.h"
#include "platform/Compression.h"
#include "platform/ProgramErrors.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StatxAttributes.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/FileWriting.h"
#include "support/OwnStateFolder.h"
#include "support/RunCollectingOutput.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::DaysBeforeRunStart;

using FilePassPosix = test::FilePassTest;

TEST_F(FilePassPosix, UnconvertibleTimeGivesTheErrorLineAloneAndRefreshesOnTheSameRule) {
    // One hour east of UTC: the latest FileTime has no local time.
    const test::ScopedEnvironment zone("TZ", "UTC-1");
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

// Drive C: on a btrfs mount without compress=, so only what the pass
// compresses is stored compressed.
class FilePassOnBtrfs : public test::FilePassTest {
protected:
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }

    void SetUp() override {
        TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
        SetDriveRoot(s_btrfs->path());
        folder = s_btrfs->path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    void TearDown() override { SetDriveRoot("/"); }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;

    fs::path folder;
};

std::unique_ptr<test::BtrfsMount> FilePassOnBtrfs::s_btrfs;
std::string FilePassOnBtrfs::s_whyNot;

TEST_F(FilePassOnBtrfs, CompressesAndDecompressesAndCountsTheBytes) {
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
    RunContext& values = OtherRun();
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

bool IsMarkedCompressed(const fs::path& entry) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, posix::kStatxMask, &status), 0);
    return posix::AttributeWordFromStatx(status, entry.filename().string()) & faCompressed;
}

// A file written plain and then compressed and marked, as a run leaves it.
void WriteCompressed(const fs::path& file, const std::string& programPath, std::size_t size) {
    test::WriteFile(file, test::CompressibleText(size));
    NtfsSetFileCompression(programPath, CompressionState::Default);
}

// Files whose end moves away from their extents, before or during their
// step: each is changed by the step or left for the next run with its own
// line and its mark as it was, never failed for a range past its end or for
// a full disk that is not full. Their owner (a real unprivileged process)
// writes or truncates them from the moment they are ready for the change
// until the pass ends.
TEST_F(FilePassOnBtrfs, FilesWhoseEndMovesAreChangedOrLeftForTheNextRunAsTheyWere) {
    constexpr std::size_t kFileBytes = 24'000'000;
    struct Case {
        const char* name;
        bool young;
        std::vector<std::string> attack; // the owner's command, the file's path last but one
        std::uint32_t failure;
        // The owner acts in rounds, and writes through a mapping touch the
        // file's times only when a page first becomes writable: the whole
        // step may fall between two changes and finish.
        bool mayGoUnseen;
    };
    const Case cases[] = {
        {"reserved-past-end", false, {}, 0, false},
        {"truncated", false, {"truncate-loop", "", "1000000"}, kErrorChangedDuringStep, true},
        {"written", true, {"write-loop", ""}, kErrorChangedDuringStep, false},
        {"written-through-a-mapping", true, {"mmap-write-loop", ""}, kErrorChangedDuringStep, true},
    };
    const std::string name = folder.filename().string();
    services.filesInFlight = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        const std::string programPath = "C:\\" + name + "\\" + c.name;
        if (c.young) {
            WriteCompressed(file, programPath, kFileBytes);
        } else {
            test::WriteFile(file, test::CompressibleText(kFileBytes));
            // Space reserved past the end, which the extent map shows.
            const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, kFileBytes, 50'000'000), 0);
            close(fd);
        }
        test::GiveToAttacker(file);
        test::LetAttackerReach(file);
        const bool markedBefore = IsMarkedCompressed(file);

        std::optional<test::AttackLoop> owner;
        services.beforeChange = [&] {
            if (c.attack.empty())
                return;
            std::vector<std::string> command = c.attack;
            command[1] = file.string();
            owner.emplace(command);
        };
        const auto one = std::make_shared<TStringList>();
        one->Add(programPath, TCustomSearchRecObj{static_cast<std::int64_t>(kFileBytes),
                                                  DaysBeforeRunStart(c.young ? 1 : 100),
                                                  c.young ? faCompressed | faArchive : faArchive,
                                                  {}});
        const std::vector<std::string> lines = PassOver(one, OtherRun());
        if (owner)
            owner->Stop();

        std::vector<std::string> expected = {
            "(0/0) " + std::string(c.young ? "Decompressing..." : "Compressing...") + " - " +
            programPath};
        if (c.mayGoUnseen && lines == expected) {
            EXPECT_EQ(IsMarkedCompressed(file), !c.young);
        } else if (c.failure != 0) {
            expected.push_back("(0/0) ERROR: " + SystemErrorText(c.failure) + " - " + programPath);
            EXPECT_EQ(IsMarkedCompressed(file), markedBefore);
        } else {
            EXPECT_TRUE(IsMarkedCompressed(file));
            EXPECT_TRUE(test::HasEncodedExtents(file));
        }
        EXPECT_EQ(lines, expected);
    }
}

// Stop while the change of a long file is under way: the change ends after
// the part of the file it was rewriting, the file keeps its mark (and its
// read-only mode) for the next run, which finishes it, and the pass ends
// with "Cancelled..." after the file's line, with no error line. The test
// holds the long file's change, once its step has begun, until the pass has
// seen the Stop; the file before it is changed, the one after it (if any) is
// not started. A long file that is the last one ends the pass with
// "Cancelled..." as well: the run has not finished its files.
TEST_F(FilePassOnBtrfs, StopDuringALongFileEndsItsChangeAndLeavesItForTheNextRun) {
    const test::OwnStateFolder stateFolder;
    constexpr std::size_t kSmallBytes = 64 * 1024;
    constexpr std::size_t kLongBytes = 3 * 8 * 1024 * 1024;
    const struct {
        const char* name;
        bool compressed; // young and compressed: decompressed; old and plain: compressed
        bool readOnly;
        bool fileAfter;
    } cases[] = {
        {"compress", false, false, true},
        {"decompress", true, false, true},
        {"compress-read-only", false, true, true},
        {"compress-last", false, false, false},
    };
    const std::string name = folder.filename().string();
    services.filesInFlight = 1;
    // Every pump is due, so that the pass pumps while it waits for the change.
    services.tickStep = 51;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = std::string(c.name) + "-";
        const fs::path longFile = folder / (prefix + "long");
        const std::string longPath = "C:\\" + name + "\\" + prefix + "long";
        if (c.compressed)
            WriteCompressed(longFile, longPath, kLongBytes);
        else
            test::WriteFile(longFile, test::CompressibleText(kLongBytes));
        if (c.readOnly)
            fs::permissions(longFile, fs::perms(0444));
        const std::string digest = test::Sha256Uncached(longFile);
        const auto files = std::make_shared<TStringList>();
        RunContext& values = OtherRun();
        const auto add = [&](const std::string& file, std::size_t size, bool young,
                             std::uint32_t attributes) {
            test::WriteFile(folder / file, test::CompressibleText(size));
            files->Add("C:\\" + name + "\\" + file,
                       TCustomSearchRecObj{static_cast<std::int64_t>(size),
                                           DaysBeforeRunStart(young ? 1 : 100),
                                           attributes,
                                           {}});
            values.FTotalListedBytes += static_cast<std::int64_t>(size);
        };
        add(prefix + "before", kSmallBytes, false, faArchive);
        files->Add(longPath, TCustomSearchRecObj{static_cast<std::int64_t>(kLongBytes),
                                                 DaysBeforeRunStart(c.compressed ? 1 : 100),
                                                 faArchive | (c.compressed ? faCompressed : 0u) |
                                                     (c.readOnly ? faReadOnly : 0u),
                                                 {}});
        values.FTotalListedBytes += kLongBytes;
        if (c.fileAfter)
            add(prefix + "after", kSmallBytes, false, faArchive);

        test::ChangeGate gate;
        gate.Open(1); // the file before
        services.beforeChange = [&] { gate.Pass(); };
        bool stopClicked = false;
        window.onPump = [&] {
            if (!stopClicked && gate.ChangesStarted(2)) {
                values.StopRequested = true;
                stopClicked = true;
            } else if (stopClicked) {
                // The pass has seen the Stop: the change goes on with it.
                gate.Open(1);
            }
        };
        const std::vector<std::string> lines = PassOver(files, values);
        window.onPump = nullptr;
        services.beforeChange = nullptr;

        const std::string lastIndex = c.fileAfter ? "/2) " : "/1) ";
        const std::vector<std::string> expected = {
            "(0" + lastIndex + "Compressing... - C:\\" + name + "\\" + prefix + "before",
            "(1" + lastIndex + (c.compressed ? "Decompressing..." : "Compressing...") + " - " +
                longPath,
            "Cancelled...",
        };
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(IsMarkedCompressed(longFile), c.compressed);
        EXPECT_EQ(fs::status(longFile).permissions(), fs::perms(c.readOnly ? 0444 : 0644));
        // Part of it rewritten: some extents are compressed, some not.
        const std::vector<test::Extent> extents = test::ExtentsOf(longFile);
        EXPECT_TRUE(std::any_of(extents.begin(), extents.end(), [](const test::Extent& extent) {
            return (extent.flags & FIEMAP_EXTENT_ENCODED) != 0;
        }));
        EXPECT_TRUE(std::any_of(extents.begin(), extents.end(), [](const test::Extent& extent) {
            return (extent.flags & FIEMAP_EXTENT_ENCODED) == 0;
        }));
        if (c.fileAfter) {
            EXPECT_FALSE(test::HasEncodedExtents(folder / (prefix + "after")));
        }
        EXPECT_EQ(values.counters.FilesChecked, 2);
        EXPECT_EQ(values.counters.FilesCompressed, 1);
        EXPECT_EQ(values.counters.FilesDecompressed, 0);
        EXPECT_EQ(values.counters.FilesFailed, 0);
        EXPECT_EQ(values.counters.NewlyCompressedBytes, kSmallBytes);
        EXPECT_EQ(values.counters.NewlyDecompressedBytes, 0);
        EXPECT_EQ(values.counters.CheckedBytes, 1 + kSmallBytes + kLongBytes);
        EXPECT_EQ(values.counters.CompressedBytes, kSmallBytes + (c.compressed ? kLongBytes : 0));

        // The next run finishes the long file.
        const auto next = std::make_shared<TStringList>();
        next->Add(longPath, *files->Objects(1));
        EXPECT_EQ(PassOver(next, OtherRun()),
                  std::vector<std::string>{
                      "(0/0) " + std::string(c.compressed ? "Decompressing..." : "Compressing...") +
                      " - " + longPath});
        EXPECT_EQ(IsMarkedCompressed(longFile), !c.compressed);
        EXPECT_EQ(test::HasEncodedExtents(longFile), !c.compressed);
        EXPECT_EQ(fs::status(longFile).permissions(), fs::perms(c.readOnly ? 0444 : 0644));
        EXPECT_EQ(test::Sha256Uncached(longFile), digest);
    }
}

// A young compressed file with more data than the disk has room for is not
// decompressed at all: its line says so, it stays compressed and marked with
// its bytes, and the run goes on to decompress the next file, which fits.
using FilePassOnFullBtrfs = test::FilePassTest;

TEST_F(FilePassOnFullBtrfs, FileWithoutRoomToDecompressIsLeftCompressedAndTheRunGoesOn) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("", 130'000'000, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    SetDriveRoot(btrfs->path());
    constexpr std::size_t kLargeBytes = 40'000'000;
    constexpr std::size_t kSmallBytes = 256 * 1024;
    WriteCompressed(btrfs->path() / "large", "C:\\large", kLargeBytes);
    WriteCompressed(btrfs->path() / "small", "C:\\small", kSmallBytes);
    const std::string largeDigest = test::Sha256Uncached(btrfs->path() / "large");
    // Room for the small file and for half of the large one.
    const fs::path room = btrfs->path() / "room";
    ASSERT_NO_FATAL_FAILURE(test::WriteNoise(room, kLargeBytes / 2));
    ASSERT_NO_FATAL_FAILURE(test::WriteNoise(btrfs->path() / "fill", UINT64_MAX));
    fs::remove(room);
    sync();

    Add("large", kLargeBytes, DaysBeforeRunStart(1), faCompressed | faArchive);
    Add("small", kSmallBytes, DaysBeforeRunStart(1), faCompressed | faArchive);
    Pass();
    SetDriveRoot("/");

    const std::vector<std::string> expected = {
        "(0/1) Decompressing... - C:\\large",
        "(0/1) ERROR: " + SystemErrorText(kErrorNoRoomToDecompress) + " - C:\\large",
        "(1/1) Decompressing... - C:\\small",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(IsMarkedCompressed(btrfs->path() / "large"));
    EXPECT_TRUE(test::HasEncodedExtents(btrfs->path() / "large"));
    EXPECT_EQ(test::Sha256Uncached(btrfs->path() / "large"), largeDigest);
    EXPECT_FALSE(IsMarkedCompressed(btrfs->path() / "small"));
    EXPECT_FALSE(test::HasEncodedExtents(btrfs->path() / "small"));
}

// Sets the immutable flag, which refuses even root any change of the file.
void MakeImmutable(const fs::path& file, bool immutable = true) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << file;
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
}

void RunCommand(const std::vector<std::string>& command) {
    std::string output;
    ASSERT_EQ(test::RunCollectingOutput(command, output), 0) << output;
}

// Files that nothing may change, writable or read-only by their mode: each
// error line gives what the system refused the change with.
TEST_F(FilePassOnBtrfs, FilesThatCannotBeChangedGiveTheTrueCause) {
    const test::OwnStateFolder stateFolder;
    const std::string name = folder.filename().string();
    const std::string text = test::CompressibleText(64 * 1024);
    const fs::path volume = folder / "volume";
    RunCommand({"btrfs", "-q", "subvolume", "create", volume.string()});
    for (const char* file : {"writable", "readonly"}) {
        test::WriteFile(folder / file, text);
        test::WriteFile(volume / file, text);
    }
    fs::permissions(folder / "readonly", fs::perms(0444));
    fs::permissions(volume / "readonly", fs::perms(0444));
    RunCommand({"btrfs", "-q", "subvolume", "snapshot", "-r", volume.string(),
                (folder / "snapshot").string()});
    MakeImmutable(folder / "writable");
    MakeImmutable(folder / "readonly");

    struct Case {
        const char* file;
        std::uint32_t attributes;
        const char* cause;
    };
    const Case cases[] = {
        {"writable", faArchive, "Operation not permitted"},
        {"readonly", faArchive | faReadOnly, "Operation not permitted"},
        {"snapshot\\writable", faArchive, "Read-only file system"},
        {"snapshot\\readonly", faArchive | faReadOnly, "Read-only file system"},
    };
    for (const Case& c : cases)
        Add(name + "\\" + c.file, 64 * 1024, DaysBeforeRunStart(100), c.attributes);
    Pass();
    MakeImmutable(folder / "writable", false);
    MakeImmutable(folder / "readonly", false);

    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.file);
        const std::string line = "(" + std::to_string(index) + "/3) ERROR: " + c.cause + " - C:\\" +
                                 name + "\\" + c.file;
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end())
            << ::testing::PrintToString(log);
    }
}

} // namespace
} // namespace tavelin
