#include "run/RunLog.h"

#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/posix/DriveMapping.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;

class RunLog : public ::testing::Test {
protected:
    void SetUp() override { SetDriveRoot(scratch.path()); }

    test::TempDir scratch;
    test::RecordingWindow window;
};

TEST_F(RunLog, AddLogLineJoinsWithBlankHyphenBlank) {
    std::vector<std::string> log;
    AddLogLine(log, "Launching defragmenter...", "Waiting...");
    AddLogLine(log, "", "");
    EXPECT_EQ(log, (std::vector<std::string>{"Launching defragmenter... - Waiting...", " - "}));
}

TEST_F(RunLog, WritesEachLineWithCrLfAndNothingElse) {
    const std::vector<std::string> lines = {"first - line", "", "Cancelled...",
                                            "caf\xc3\xa9 \xe9 - bytes as they are"};
    SaveRunLog(lines, "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"),
              "first - line\r\n\r\nCancelled...\r\ncaf\xc3\xa9 \xe9 - bytes as they are\r\n");
    EXPECT_TRUE(window.events.empty());
}

TEST_F(RunLog, ReplacesTheWholeOldFile) {
    test::WriteFile(scratch.path() / "Tavelin.log", std::string(10000, 'x'));
    SaveRunLog({"short"}, "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "short\r\n");

    SaveRunLog({}, "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "");
    EXPECT_TRUE(window.events.empty());
}

TEST_F(RunLog, ReplacesALinkInsteadOfWritingThroughIt) {
    test::WriteFile(scratch.path() / "elsewhere", "keep");
    fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / "Tavelin.log");
    SaveRunLog({"line"}, "C:\\Tavelin.log", window);
    EXPECT_FALSE(fs::is_symlink(scratch.path() / "Tavelin.log"));
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "line\r\n");
    EXPECT_EQ(ReadBytes(scratch.path() / "elsewhere"), "keep");
}

TEST_F(RunLog, UnwritableLocationShowsTheFailureInTheCaptionOnly) {
    fs::create_directory(scratch.path() / "Tavelin.log");
    struct Case {
        const char* logFilePath;
    } const cases[] = {
        {"C:\\no-such-folder\\Tavelin.log"}, // folder missing
        {"C:\\Tavelin.log"},                 // a folder where the file belongs
        {"D:\\Tavelin.log"},                 // a drive that names nothing
    };
    for (const Case& c : cases) {
        window.events.clear();
        SaveRunLog({"line"}, c.logFilePath, window);
        EXPECT_EQ(window.events,
                  std::vector<std::string>{"caption=Done.  ERROR SAVING LOG FILE..."})
            << c.logFilePath;
    }
    EXPECT_TRUE(fs::is_directory(scratch.path() / "Tavelin.log"));
    EXPECT_FALSE(fs::exists(scratch.path() / "no-such-folder"));
}

TEST_F(RunLog, FullDiskShowsTheFailureInTheCaption) {
    std::string whyNot;
    const auto tiny =
        test::LoopMount::Create("tmpfs", "size=64k", test::kDefaultImageBytes, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(tiny, whyNot);
    SetDriveRoot(tiny->path());
    const std::vector<std::string> lines(4000, std::string(100, 'x'));
    SaveRunLog(lines, "C:\\Tavelin.log", window);
    EXPECT_EQ(window.events, std::vector<std::string>{"caption=Done.  ERROR SAVING LOG FILE..."});
}

} // namespace
} // namespace tavelin
