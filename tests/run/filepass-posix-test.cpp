// The pass over what only Linux has: a real btrfs, and file times without a
// local time (Wine converts every FileTime, wrapping past the last one).
#include "FilePassTesting.h"
#include "platform/posix/DriveMapping.h"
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
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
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
