#include "run/RunLog.h"

#include "run/RunControl.h"

#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "filelist/StringList.h"
#include "platform/posix/DriveMapping.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/EntryState.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>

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

RunLogLines logOf(const std::vector<std::string>& lines) {
    RunLogLines log;
    for (const std::string& line : lines)
        log.Add(line);
    return log;
}

TEST_F(RunLog, JoinsWithBlankHyphenBlank) {
    RunLogLines log;
    log.AddJoined("Launching defragmenter...", "Waiting...");
    log.AddJoined("", "");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Launching defragmenter... - Waiting...", " - "}));
}

// Lines about files are kept as numbers and made into text when read: the
// text is what the window showed, control characters escaped.
TEST_F(RunLog, FileLinesReadAsTheirTextBesideTextLines) {
    const auto files = std::make_shared<TStringList>();
    files->Add("C:\\a.txt");
    files->Add("C:\\two\r\nlines");
    files->Add("C:\\caf\xc3\xa9");
    RunLogLines log;
    log.Add("Building File List... (takes about five minutes) - Waiting...");
    log.UseFileList(files);
    log.AddFileLine(0, FileLineKind::NoAction);
    log.AddFileLine(1, FileLineKind::Compressing);
    log.AddFileLine(1, FileLineKind::Error, ENOSPC);
    log.AddFileLine(2, FileLineKind::Decompressing);
    log.Add("Cancelled...");
    const std::vector<std::string> expected = {
        "Building File List... (takes about five minutes) - Waiting...",
        "(0/2) No Action Necessary... - C:\\a.txt",
        "(1/2) Compressing... - C:\\two<U+000D><U+000A>lines",
        "(1/2) ERROR: No space left on device - C:\\two<U+000D><U+000A>lines",
        "(2/2) Decompressing... - C:\\caf\xc3\xa9",
        "Cancelled...",
    };
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(log.Count(), expected.size());
    EXPECT_EQ(log.Line(3), expected[3]);

    log.Clear();
    EXPECT_TRUE(log.Empty());
    EXPECT_THROW(log.AddFileLine(0, FileLineKind::NoAction), std::out_of_range);
}

TEST_F(RunLog, WritesEachLineWithCrLfAndNothingElse) {
    const std::vector<std::string> lines = {"first - line", "", "Cancelled...",
                                            "caf\xc3\xa9 \xe9 - bytes as they are"};
    SaveRunLog(logOf(lines), "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"),
              "first - line\r\n\r\nCancelled...\r\ncaf\xc3\xa9 \xe9 - bytes as they are\r\n");
    EXPECT_TRUE(window.events.empty());
}

TEST_F(RunLog, ReplacesTheWholeOldFile) {
    test::WriteFile(scratch.path() / "Tavelin.log", std::string(10000, 'x'));
    SaveRunLog(logOf({"short"}), "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "short\r\n");

    SaveRunLog(RunLogLines(), "C:\\Tavelin.log", window);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "");
    EXPECT_TRUE(window.events.empty());
}

TEST_F(RunLog, ReplacesALinkInsteadOfWritingThroughIt) {
    test::WriteFile(scratch.path() / "elsewhere", "keep");
    fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / "Tavelin.log");
    SaveRunLog(logOf({"line"}), "C:\\Tavelin.log", window);
    EXPECT_FALSE(fs::is_symlink(scratch.path() / "Tavelin.log"));
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "line\r\n");
    EXPECT_EQ(ReadBytes(scratch.path() / "elsewhere"), "keep");
}

// The log's folder is writable by the attacker, who puts a symbolic link to a
// file of root's at the log's name again and again while logs are saved: each
// save replaces the link and never writes through it.
TEST_F(RunLog, LinkPlantedAgainAndAgainAtItsNameIsNeverWrittenThrough) {
    const fs::path folder = scratch.path() / "log";
    fs::create_directory(folder);
    test::GiveToAttacker(folder);
    test::LetAttackerReach(folder);
    const fs::path target = scratch.path() / "root's file";
    test::WriteFile(target, "root's bytes");
    test::SetAgeInDays(target, 10);
    const test::EntryState targetBefore = test::EntryState::Of(target);

    {
        test::AttackLoop attacker({"plant-link-loop", target, folder / "Tavelin.log"});
        for (int save = 0; save < 60; ++save)
            SaveRunLog(logOf({"save " + std::to_string(save)}), "C:\\log\\Tavelin.log", window);
        EXPECT_GT(attacker.Stop(), 0);
    }
    EXPECT_EQ(ReadBytes(target), "root's bytes");
    EXPECT_EQ(test::EntryState::Of(target), targetBefore);
    EXPECT_TRUE(window.events.empty());

    // The link the attacker left last is replaced by the next log, and no
    // save left a file of its own behind.
    SaveRunLog(logOf({"last"}), "C:\\log\\Tavelin.log", window);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Tavelin.log")));
    EXPECT_EQ(ReadBytes(folder / "Tavelin.log"), "last\r\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Tavelin.log"});
    EXPECT_EQ(ReadBytes(target), "root's bytes");
}

// Names a user may give a file, to forge lines of the log or hide one.
TEST_F(RunLog, FileNameWithLineBreaksOrControlsStaysOnOneLineOfItsOwn) {
    struct Case {
        const char* name;
        const char* written;
    } const cases[] = {
        {"evil\r\nDone.  Log file saved to Tavelin.log. - forged",
         "evil<U+000D><U+000A>Done.  Log file saved to Tavelin.log. - forged"},
        {"bell\a tab\t escape\x1b[2J", "bell<U+0007> tab<U+0009> escape<U+001B>[2J"},
        {"next line\xc2\x85here", "next line<U+0085>here"},
        {"line separator\xe2\x80\xa8here", "line separator<U+2028>here"},
        {"caf\xc3\xa9 \xe2\x82\xac plain", "caf\xc3\xa9 \xe2\x82\xac plain"},
    };
    fs::create_directories(scratch.path() / "tree");
    for (const Case& c : cases)
        test::WriteFile(scratch.path() / "tree" / c.name, "young");
    window.path = "C:\\tree\\*";
    window.doDefrag = false;
    RunControl control(window, "C:\\");
    control.bGoClick();

    // The listing's line, one line per file, the percentage and the summary.
    const std::string saved = ReadBytes(scratch.path() / "Tavelin.log");
    const auto lineCount = static_cast<std::ptrdiff_t>(std::size(cases) + 3);
    const std::vector<std::string> log = control.FLog.Lines();
    EXPECT_EQ(std::ssize(log), lineCount);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), lineCount) << saved;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), lineCount) << saved;
    for (const Case& c : cases) {
        const std::string line = " No Action Necessary... - C:\\tree\\" + std::string(c.written);
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& logged) { return logged.ends_with(line); }),
                  1)
            << c.written;
        EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << c.written;
    }
    EXPECT_TRUE(log.back().starts_with("Done.  Log file saved to Tavelin.log. - Files"));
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
        SaveRunLog(logOf({"line"}), c.logFilePath, window);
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
    SaveRunLog(logOf(lines), "C:\\Tavelin.log", window);
    EXPECT_EQ(window.events, std::vector<std::string>{"caption=Done.  ERROR SAVING LOG FILE..."});
}

} // namespace
} // namespace tavelin
