// What ends Tavelin.exe from outside during a run: the end of the session,
// End Task and a kill. The first two stop the run as Stop does, and the
// program ends once the file in hand is put back and the log saved; after a
// kill the next start makes every file the run had made writable read-only
// again, and its first run's log names them.
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "WineTools.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 3000;

// An old file, sparse and large enough that it is shown before its change.
void writeOldFile(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "x";
    fs::resize_file(path, 2'100'000);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 200));
}

bool isWritable(const fs::path& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

class Interruption : public UnderWineTest {
protected:
    void writeOldFiles(bool readOnly) {
        fs::create_directories(m_data);
        for (int i = 0; i < kFileCount; ++i) {
            const fs::path file = m_data / ("file" + std::to_string(i) + ".dat");
            writeOldFile(file);
            if (readOnly)
                fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read);
        }
    }

    void goOver(TavelinUnderWine& tavelin, const WindowView& main, const fs::path& folder) {
        tavelin.TypeInto(main, "ePath", WindowsPathOf(folder) + "\\*");
        tavelin.Click(main, "bGo");
    }

    TestFolder m_folder;
    const fs::path m_data = m_folder.Path() / "data";
};

// The whole log of a run that was stopped in its pass: the lines of the files
// started, "Cancelled...", the percentage and "Done.".
void expectStoppedRunsLog(const std::vector<std::string>& log) {
    ASSERT_GE(log.size(), 4u);
    const std::size_t fileLines = log.size() - 4;
    EXPECT_LT(fileLines, 2u * kFileCount) << "the pass was not stopped";
    EXPECT_EQ(log[fileLines + 1], "Cancelled...");
    EXPECT_EQ(log[fileLines + 2], "Percent of Files Compressed: 0%");
    EXPECT_TRUE(log[fileLines + 3].starts_with(std::string(kDoneCaption) + " - Files Checked:"))
        << log[fileLines + 3];
}

TEST_F(Interruption, EndOfSessionOrEndTaskDuringARunStopsItAndTheProgramEndsWithItsLog) {
    writeOldFiles(false);
    const struct {
        const char* name;
        std::function<void()> endFromOutside;
    } cases[] = {
        // Blocked while the run winds down; the program then ends by itself.
        {"logoff queried",
         [] {
             const Finished query = RunWineTool("window-probe", {"end-session", "query"});
             EXPECT_EQ(query.exitCode, 0);
             EXPECT_TRUE(query.output.starts_with("blocked")) << query.output;
         }},
        {"session ended",
         [] {
             EXPECT_EQ(RunWineTool("window-probe", {"end-session", "end"}).exitCode, 0);
         }},
        // taskkill without /F closes the program's windows, as End Task does.
        {"End Task",
         [] {
             RunToEnd({"wine", "taskkill", "/IM", "Tavelin.exe"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_folder.Log());
        TavelinUnderWine tavelin(m_folder);
        goOver(tavelin, tavelin.Main(), m_data);
        ASSERT_TRUE(
            WaitForCaptionMatching("^\\([0-9]+/2999\\) Compressing", std::chrono::seconds(60)));
        c.endFromOutside();
        EXPECT_EQ(tavelin.WaitForExit(), 0);
        expectStoppedRunsLog(m_folder.LogLines());
    }
}

// Killed as soon as a read-only file has been made writable for its step.
TEST_F(Interruption, AfterAKillTheNextStartMakesTheFilesReadOnlyAgainAndItsLogNamesThem) {
    writeOldFiles(true);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_data.c_str(), IN_ATTRIB), 0);
    std::vector<fs::path> madeWritable;
    {
        TavelinUnderWine tavelin(m_folder);
        goOver(tavelin, tavelin.Main(), m_data);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (madeWritable.empty() && std::chrono::steady_clock::now() < end) {
            pollfd event{watch, POLLIN, 0};
            poll(&event, 1, 1000);
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* changed = reinterpret_cast<const inotify_event*>(buffer + at);
                if (changed->len > 0 && isWritable(m_data / changed->name)) {
                    tavelin.Kill();
                    madeWritable.push_back(m_data / changed->name);
                    break;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + changed->len);
            }
        }
    }
    close(watch);
    ASSERT_FALSE(madeWritable.empty()) << "no file was made writable";
    ASSERT_TRUE(isWritable(madeWritable.front())) << "the kill came after the file's step";

    const fs::path empty = m_folder.Path() / "empty";
    fs::create_directories(empty);
    TavelinUnderWine tavelin(m_folder);
    const WindowView main = tavelin.Main();
    for (const fs::directory_entry& file : fs::directory_iterator(m_data))
        EXPECT_FALSE(isWritable(file.path())) << file.path();
    goOver(tavelin, main, empty);
    tavelin.Main(kDoneCaption);
    // Every file the killed run had in hand is named, the one seen first too.
    const std::vector<std::string> log = m_folder.LogLines();
    const std::string named =
        "Read-only again after an interrupted run - " + WindowsPathOf(madeWritable.front());
    EXPECT_NE(std::find(log.begin(), log.end(), named), log.end());
}

} // namespace
} // namespace tavelin::test
