// The run log against what only Linux lets happen: links at the log's name,
// planted by another user while logs are saved, file names with control
// characters, and a write the system cuts short.
#include "run/RunLog.h"

#include "LoggedNames.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "support/Attacker.h"
#include "support/EntryState.h"
#include "support/FileAge.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::SaveLogOf;

class RunLogPosix : public ::testing::Test {
protected:
    const test::TempDir scratch;
    const test::ProgramFolder folder{scratch.path()};
    test::RecordingWindow window;
};

TEST_F(RunLogPosix, ReplacesALinkInsteadOfWritingThroughIt) {
    test::WriteFile(scratch.path() / "elsewhere", "keep");
    fs::create_symlink(scratch.path() / "elsewhere", scratch.path() / "Tavelin.log");
    SaveLogOf({"line"}, "C:\\Tavelin.log", window);
    EXPECT_FALSE(fs::is_symlink(scratch.path() / "Tavelin.log"));
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "line\r\n");
    EXPECT_EQ(ReadBytes(scratch.path() / "elsewhere"), "keep");
}

// The log's folder is writable by the attacker, who puts a symbolic link to a
// file of root's at the log's name again and again while logs are saved: each
// save replaces the link and never writes through it.
TEST_F(RunLogPosix, LinkPlantedAgainAndAgainAtItsNameIsNeverWrittenThrough) {
    const fs::path logFolder = scratch.path() / "log";
    fs::create_directory(logFolder);
    test::GiveToAttacker(logFolder);
    test::LetAttackerReach(logFolder);
    const fs::path target = scratch.path() / "root's file";
    test::WriteFile(target, "root's bytes");
    test::SetAgeInDays(target, 10);
    const test::EntryState targetBefore = test::EntryState::Of(target);

    {
        test::AttackLoop attacker({"plant-link-loop", target, logFolder / "Tavelin.log"});
        for (int save = 0; save < 60; ++save)
            SaveLogOf({"save " + std::to_string(save)}, "C:\\log\\Tavelin.log", window);
        EXPECT_GT(attacker.Stop(), 0);
    }
    EXPECT_EQ(ReadBytes(target), "root's bytes");
    EXPECT_EQ(test::EntryState::Of(target), targetBefore);
    EXPECT_TRUE(window.events.empty());

    // The link the attacker left last is replaced by the next log, and no
    // save left a file of its own behind.
    SaveLogOf({"last"}, "C:\\log\\Tavelin.log", window);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(logFolder / "Tavelin.log")));
    EXPECT_EQ(ReadBytes(logFolder / "Tavelin.log"), "last\r\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(logFolder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Tavelin.log"});
    EXPECT_EQ(ReadBytes(target), "root's bytes");
}

// The log begun at a run's start is written as lines come, in a file that
// has no name in the folder until the log is saved: the old log stays as it
// was, and nothing else appears, until then.
TEST_F(RunLogPosix, LogBegunIsNoEntryOfItsFolderUntilSaved) {
    test::WriteFile(scratch.path() / "Tavelin.log", "old");
    const auto entries = [this] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    RunLogLines log;
    log.Add("first");
    BeginRunLog(log, "C:\\Tavelin.log");
    log.Add(std::string(100 * 1024, 'x'));
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"), "old");

    EXPECT_EQ(SaveRunLog(log, "C:\\Tavelin.log", window), std::nullopt);
    EXPECT_EQ(ReadBytes(scratch.path() / "Tavelin.log"),
              "first\r\n" + std::string(100 * 1024, 'x') + "\r\n");
    EXPECT_EQ(entries(), before);
}

// The log names files in folders that only their owners may read: another
// user must not read it, whatever the umask of the run.
TEST_F(RunLogPosix, NoOtherUserCanReadTheLog) {
    test::LetAttackerReach(scratch.path() / "Tavelin.log");
    const mode_t oldMask = umask(0);
    SaveLogOf({"C:\\home\\bob\\salary-list.xlsx"}, "C:\\Tavelin.log", window);
    umask(oldMask);
    EXPECT_TRUE(window.events.empty());

    struct stat status {};
    ASSERT_EQ(stat((scratch.path() / "Tavelin.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
    const std::string attempt = test::AttackOnce({"read", scratch.path() / "Tavelin.log"});
    EXPECT_NE(attempt.find("Permission denied"), std::string::npos) << attempt;
}

// Windows allows no control characters in names.
TEST_F(RunLogPosix, FileNameWithControlCharactersStaysOnOneLineOfItsOwn) {
    test::ExpectEachNameOnALineOfItsOwn(
        {
            {"evil\r\nDone.  Log file saved to Tavelin.log. - forged",
             "evil<U+000D><U+000A>Done.  Log file saved to Tavelin.log. - forged"},
            {"bell\a tab\t escape\x1b[2J", "bell<U+0007> tab<U+0009> escape<U+001B>[2J"},
        },
        scratch.path(), folder.text());
}

// Sets a limit to the size of the files the process writes while it lives;
// a write past it fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The file is made, and a write into it fails part of the way, as on a full
// disk; a file size limit does it without a disk of its own to fill.
TEST_F(RunLogPosix, WriteCutShortShowsTheFailureInTheCaption) {
    const std::vector<std::string> lines(4000, std::string(100, 'x'));
    {
        const FileSizeLimit limit(64 * 1024);
        SaveLogOf(lines, "C:\\Tavelin.log", window);
    }
    EXPECT_EQ(window.events, std::vector<std::string>{"caption=Done.  ERROR SAVING LOG FILE..."});
}

} // namespace
} // namespace tavelin
