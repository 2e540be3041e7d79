// The pass over what only Linux has: a real btrfs, and file times without a
// local time (Wine converts every FileTime, wrapping past the last one).
#include "FilePassTesting.h"
#include "platform/posix/DriveMapping.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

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

} // namespace
} // namespace tavelin
