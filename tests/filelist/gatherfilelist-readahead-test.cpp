/*
 * Checks that GatherFileListReadingAhead, given 0, 1, 2 or 8 reader threads, yields exactly what
 * plain GatherFileList yields when it lists the same folders one at a time. The fixture builds a
 * four-level tree under drive C:, with read-only and hidden files, symlinks, FIFOs and links back
 * to parents. It then waits for the clock to pass the tree's last change, so that read-ahead
 * results can be used. Filter and abort callbacks are plain functions scripted through globals,
 * which also count calls and note any call made off the test's thread. After each run, thread and
 * descriptor counts must be back at their starting values.
 */
#include "filelist/GatherFileList.h"

#include "platform/FileAttributes.h"
#include "platform/PathAnchor.h"
#include "support/FileWriting.h"
#include "support/ProcessProbe.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace tavelin {
namespace {

// Folders read ahead of the walk on other threads leave the listing exactly
// as reading each folder in its turn would: the same entries and records in
// the same order, changes made before a folder's turn seen, the caller's
// functions called on its own thread, nothing left running or open.

namespace fs = std::filesystem;

constexpr TGatherOptions kRunOptions = lfFullPaths | lfRecurse | lfAttachInfo;
constexpr unsigned kThreadCounts[] = {0, 1, 2, 8};

// One list entry with its attached record flattened to values, so two lists compare by content
// through the defaulted ==. An entry without a record compares as zeros.
struct Listed {
    std::string text;
    bool hasRecord;
    std::int64_t size;
    std::int64_t lastWrite;
    std::uint32_t attributes;
    FileIdentity identity;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Objects(i) is null when the run did not ask for lfAttachInfo, as in the bare-names case.
std::vector<Listed> listed(const TStringList& list) {
    std::vector<Listed> result;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TCustomSearchRecObj* record = list.Objects(i);
        result.push_back(record ? Listed{std::string(list.Strings(i)), true, record->ListedSize,
                                         record->ListedLastWrite.AsInt64(),
                                         record->ListedAttributes, record->ListedIdentity}
                                : Listed{std::string(list.Strings(i)), false, 0, 0, 0, {}});
    }
    return result;
}

// Used only in failure messages, and prints just text, size and attributes.
std::string describe(const std::vector<Listed>& entries) {
    std::string text;
    for (const Listed& entry : entries)
        text += entry.text + " " + std::to_string(entry.size) + " " +
                std::to_string(entry.attributes) + "\n";
    return text;
}

bool filesOnly(std::int32_t, const TSearchRec& entry) {
    return (entry.EntryAttributes & faDirectory) == 0;
}

// Set by the fixture's constructor to the thread running the test; both callbacks compare against
// it.
std::thread::id g_callerThread;
int g_abortCalls = 0;
// Counts callback calls made on any other thread. It is never reset inside a test, so one stray
// call in any run shows.
int g_calledElsewhere = 0;
// Answers each abort call by its 1-based number; an answer of false ends the listing.
std::function<bool(int call)> g_abortAnswer;
std::function<bool(const TSearchRec& entry)> g_filterAnswer;

bool scriptedAbort() {
    if (std::this_thread::get_id() != g_callerThread)
        ++g_calledElsewhere;
    // The pre-increment makes the first call number 1, matching the call numbers the cases script.
    return g_abortAnswer(++g_abortCalls);
}

bool scriptedFilter(std::int32_t, const TSearchRec& entry) {
    if (std::this_thread::get_id() != g_callerThread)
        ++g_calledElsewhere;
    return g_filterAnswer(entry);
}

// Each entry of /proc/self/task is one live thread of this process, so the count shows whether
// reader threads were left running.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& task :
         fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A folder changed within the clock's current tick is read again at its
// turn; waiting until the clock has passed the tree's last change lets the
// listing use what was read ahead, which is what these tests are about.
void waitUntilClockPassesChangesIn(const fs::path& root) {
    timespec latest{};
    // The newest ctime in the tree marks its last change. lstat is used so that links report their
    // own times, not their targets'.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 &&
            std::tie(status.st_ctim.tv_sec, status.st_ctim.tv_nsec) >
                std::tie(latest.tv_sec, latest.tv_nsec))
            latest = status.st_ctim;
    }
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (std::tie(now.tv_sec, now.tv_nsec) > std::tie(latest.tv_sec, latest.tv_nsec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Drive C: is rooted in a fresh folder whose folder "t" holds a tree of 4
// levels, 3 folders under each, with files of several sizes and kinds in
// every folder. (Its "..", listed too, is then a folder no one else changes.)
class GatherFileListReadAheadTest : public ::testing::Test {
protected:
    // The tree is built and the clock waited out before the globals are reset. The default answers
    // never abort and keep files only.
    GatherFileListReadAheadTest() {
        fs::create_directory(root());
        fill(root(), 0);
        waitUntilClockPassesChangesIn(root());
        g_callerThread = std::this_thread::get_id();
        g_abortCalls = 0;
        g_calledElsewhere = 0;
        g_abortAnswer = [](int) { return true; };
        g_filterAnswer = [](const TSearchRec& entry) { return filesOnly(0, entry); };
    }

    fs::path root() const { return m_root.path() / "t"; }
    fs::path scratch() const { return m_root.path(); }

    // What listing each folder in the walk's order, in its turn and with no
    // walk at all, gives: the list as it must be.
    std::vector<Listed> folderByFolder(const std::string& nameMask, std::int32_t attrSet,
                                       TAttrMatchMode mode, TGatherOptions options,
                                       TFileMatchFunc filter) {
        // folders doubles as a queue: the index advances while new subfolders are appended behind
        // it, which gives breadth-first order, root first.
        std::vector<std::string> folders{"C:\\t\\"};
        for (std::size_t i = 0; i < folders.size(); ++i) {
            TStringList entries;
            // mmAny with lfAttachInfo attaches a record to every entry, so Objects(e) is never
            // null in the loop below.
            GatherFileList(folders[i] + "*", 0, entries, TAttrMatchMode::mmAny, lfAttachInfo, "",
                           nullptr, nullptr);
            for (std::size_t e = 0; e < entries.Count(); ++e) {
                const std::string name(entries.Strings(e));
                const std::uint32_t word = entries.Objects(e)->ListedAttributes;
                // Skips "." and ".." and any reparse point, such as a link to a folder, so the
                // queue holds only real subfolders, each once.
                if (name != "." && name != ".." && (word & faDirectory) && !(word & faReparsePoint))
                    folders.push_back(folders[i] + name + "\\");
            }
        }
        TStringList all;
        // Each folder is then listed on its own, without lfRecurse, into one list in queue order,
        // which is the order the recursive walk must match.
        for (const std::string& folder : folders)
            GatherFileList(folder + nameMask, attrSet, all, mode,
                           static_cast<TGatherOptions>(options & ~lfRecurse), "", filter, nullptr);
        return listed(all);
    }

private:
    void fill(const fs::path& folder, int depth) {
        // Sizes of i*7+depth differ by file and by level; for example, f2.txt at depth 1 holds 15
        // bytes. A record taken from the wrong folder therefore shows up.
        for (int i = 0; i < 5; ++i)
            test::WriteFile(folder / ("f" + std::to_string(i) + ".txt"),
                            std::string(static_cast<std::size_t>(i * 7 + depth), 'x'));
        test::WriteFile(folder / ".hidden", "h");
        // A read-only file, a relative link to f0.txt and a FIFO give the entries different
        // attribute words.
        fs::permissions(folder / "f1.txt", fs::perms::owner_read);
        fs::create_symlink("f0.txt", folder / "link");
        ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
        if (depth == 3)
            return;
        // Depth 3 is the last level. Each folder above it gets an up link to its parent and three
        // subfolders named by depth and index: d00 to d02 under the root, d10 to d12 under each of
        // those, which makes 1+3+9+27 = 40 folders.
        fs::create_directory_symlink("..", folder / "up");
        for (int i = 0; i < 3; ++i) {
            const fs::path sub = folder / ("d" + std::to_string(depth) + std::to_string(i));
            fs::create_directory(sub);
            fill(sub, depth + 1);
        }
    }

    test::TempDir m_root;
    // Declared after m_root, so the folder exists before drive C: is mapped to it, since members
    // are built in declaration order.
    test::ProgramFolder m_drive{m_root.path()};
};

TEST_F(GatherFileListReadAheadTest, ListIsTheSameEntriesAndRecordsInTheSameOrder) {
    const struct {
        const char* what;
        std::string nameMask;
        std::int32_t attrSet;
        TAttrMatchMode mode;
        TGatherOptions options;
        TFileMatchFunc filter;
    } cases[] = {
        {"the run's call", "*", 63, TAttrMatchMode::mmCustom, kRunOptions, filesOnly},
        {"every entry", "*", 0, TAttrMatchMode::mmAny, kRunOptions, nullptr},
        {"a name mask, bare names", "f*.t?t", 0, TAttrMatchMode::mmAny, lfRecurse, nullptr},
        {"only plain and read-only", "*", faReadOnly, TAttrMatchMode::mmOnlyOf, kRunOptions,
         nullptr},
        {"exactly folders", "*", faDirectory, TAttrMatchMode::mmExact, kRunOptions, nullptr},
        {"all of system", "*", faSysFile, TAttrMatchMode::mmAllOf, kRunOptions, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<Listed> expected =
            folderByFolder(c.nameMask, c.attrSet, c.mode, c.options, c.filter);
        // Guards against a case that selects almost nothing and so would match trivially.
        ASSERT_GT(expected.size(), 40u) << c.what;
        // 0 threads is the walk without read-ahead; 1, 2 and 8 threads must all give that same
        // list.
        for (const unsigned threads : kThreadCounts) {
            TStringList list;
            EXPECT_TRUE(GatherFileListReadingAhead(threads, "C:\\t\\" + c.nameMask, c.attrSet, list,
                                                   c.mode, c.options, "", c.filter, nullptr));
            const std::vector<Listed> got = listed(list);
            EXPECT_TRUE(got == expected) << c.what << ", " << threads << " threads:\n"
                                         << describe(got) << "instead of\n"
                                         << describe(expected);
        }
    }
}

TEST_F(GatherFileListReadAheadTest, CallerFunctionsRunOnTheCallingThreadAndAsOftenAsEver) {
    for (const unsigned threads : kThreadCounts) {
        g_abortCalls = 0;
        TStringList list;
        EXPECT_TRUE(GatherFileListReadingAhead(threads, "C:\\t\\*", 63, list,
                                               TAttrMatchMode::mmCustom, kRunOptions, "",
                                               scriptedFilter, scriptedAbort));
        int entries = 0;
        // A real folder counts as itself plus its own "." and "..". Links, the up links included,
        // count once, because the iterator does not follow them. For this tree that is 450
        // entries, so 904 abort calls are expected.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root()))
            entries += entry.is_directory() && !entry.is_symlink() ? 1 + 2 : 1;
        // The root's "." and "..", and every entry searched twice, as before.
        EXPECT_EQ(g_abortCalls, 2 * (entries + 2)) << threads << " threads";
    }
    // Checked once, after every thread count has run, so an off-thread call in any run fails it.
    EXPECT_EQ(g_calledElsewhere, 0);
}

// Changes made during the listing to folders read ahead before it.
TEST_F(GatherFileListReadAheadTest, ChangeBeforeAFoldersTurnIsSeen) {
    // A second-level folder, named once as a program path and once as a real path.
    const std::string folder = "C:\\t\\d00\\d11\\";
    const fs::path changed = root() / "d00" / "d11";
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"file added", [&] { test::WriteFile(changed / "new.txt", "new"); }},
        {"file removed", [&] { fs::remove(changed / "f2.txt"); }},
        {"file renamed", [&] { fs::rename(changed / "f2.txt", changed / "g2.txt"); }},
        {"folder removed", [&] { fs::remove_all(changed); }},
        {"folder swapped for a link",
         [&] {
             fs::rename(changed, scratch() / "moved");
             fs::create_directory_symlink(scratch() / "moved", changed);
         }},
        {"folder replaced by another",
         [&] {
             fs::rename(changed, scratch() / "moved");
             fs::create_directory(changed);
             test::WriteFile(changed / "other.txt", "o");
         }},
    };
    for (const auto& c : cases) {
        // Each case runs without read-ahead and with four reader threads. Both must show the
        // folder as it is after the change.
        for (const unsigned threads : {0u, 4u}) {
            // A fresh copy of the folder, read ahead by the walk.
            fs::remove_all(scratch() / "moved");
            // The folder is rebuilt holding only f1.txt and f2.txt, without its subfolders, so
            // every listed text under it names a file directly inside.
            fs::remove_all(changed);
            fs::create_directory(changed);
            for (const char* name : {"f1.txt", "f2.txt"})
                test::WriteFile(changed / name, name);
            // Waiting out the clock lets the listing reuse the copy read ahead, so only detecting
            // the change can make it list the new state.
            waitUntilClockPassesChangesIn(changed);
            // The change comes at the root's first file, when the walk is done.
            bool done = false;
            // The filter runs for every entry. done makes the change happen once, at the first
            // file, and the filter still returns filesOnly's answer.
            g_filterAnswer = [&](const TSearchRec& entry) {
                if (!done && filesOnly(0, entry)) {
                    done = true;
                    c.change();
                }
                return filesOnly(0, entry);
            };
            TStringList list;
            {
                const PathAnchor anchor("C:\\");
                EXPECT_TRUE(GatherFileListReadingAhead(threads, "C:\\t\\*", 63, list,
                                                       TAttrMatchMode::mmCustom, kRunOptions, "",
                                                       scriptedFilter, nullptr));
            }
            std::vector<std::string> inFolder;
            for (const Listed& entry : listed(list))
                if (entry.text.starts_with(folder))
                    inFolder.push_back(entry.text.substr(folder.size()));
            std::vector<std::string> now;
            // symlink_status does not follow the link, so a folder that was removed or swapped for
            // a link counts as empty; the listing must not walk into it either.
            if (fs::is_directory(fs::symlink_status(changed)))
                for (const fs::directory_entry& entry : fs::directory_iterator(changed))
                    now.push_back(entry.path().filename());
            // Both are sorted, since directory order is not the listing's order.
            std::sort(inFolder.begin(), inFolder.end());
            std::sort(now.begin(), now.end());
            EXPECT_EQ(inFolder, now) << c.what << ", " << threads << " threads";
        }
    }
}

TEST_F(GatherFileListReadAheadTest, AbortWhileFoldersAreReadAheadEndsAsWithoutThem) {
    const struct {
        const char* what;
        std::function<bool(int)> answer;
    } cases[] = {
        {"once, in the walk's second level", [](int call) { return call != 60; }},
        {"always, from the walk's third level on", [](int call) { return call < 200; }},
        {"always, from the listing's start on", [](int call) { return call < 500; }},
    };
    for (const auto& c : cases) {
        std::vector<Listed> withoutThreads;
        int callsWithoutThreads = 0;
        // kThreadCounts starts at 0, so the run without read-ahead sets the reference before any
        // threaded run is compared with it.
        for (const unsigned threads : kThreadCounts) {
            const std::size_t threadsBefore = threadCount();
            const std::size_t descriptorsBefore = test::OpenDescriptorCount();
            g_abortCalls = 0;
            g_abortAnswer = c.answer;
            TStringList list;
            EXPECT_FALSE(GatherFileListReadingAhead(threads, "C:\\t\\*", 63, list,
                                                    TAttrMatchMode::mmCustom, kRunOptions, "",
                                                    filesOnly, scriptedAbort))
                << c.what;
            // Threads and descriptors must be back to the counts taken before the run: readers
            // stopped and directory handles closed, even though the listing ended early.
            EXPECT_EQ(threadCount(), threadsBefore) << c.what;
            EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore) << c.what;
            if (threads == 0) {
                withoutThreads = listed(list);
                callsWithoutThreads = g_abortCalls;
                continue;
            }
            // An abort must cut the listing at the same point, after the same number of abort
            // calls, whatever the thread count.
            EXPECT_TRUE(listed(list) == withoutThreads) << c.what << ", " << threads << " threads";
            EXPECT_EQ(g_abortCalls, callsWithoutThreads) << c.what << ", " << threads << " threads";
        }
        // Fewer than 200 entries shows that the abort really cut the listing short.
        EXPECT_LT(withoutThreads.size(), 200u) << c.what;
    }
}

TEST_F(GatherFileListReadAheadTest, ErrorInTheWalkLeavesNoThreadOrDescriptorBehind) {
    // Taken once, before all three runs, so a thread or descriptor left behind by any of them
    // shows.
    const std::size_t threadsBefore = threadCount();
    const std::size_t descriptorsBefore = test::OpenDescriptorCount();
    // The abort callback throws on its 1st, 30th or 150th call, ending the walk at different
    // points while eight readers are at work.
    for (const int failingCall : {1, 30, 150}) {
        g_abortCalls = 0;
        g_abortAnswer = [failingCall](int call) -> bool {
            if (call == failingCall)
                throw std::runtime_error("abort failed");
            return true;
        };
        TStringList list;
        EXPECT_THROW(GatherFileListReadingAhead(8, "C:\\t\\*", 63, list, TAttrMatchMode::mmCustom,
                                                kRunOptions, "", filesOnly, scriptedAbort),
                     std::runtime_error);
        EXPECT_EQ(threadCount(), threadsBefore) << failingCall;
        EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore) << failingCall;
    }
}

} // namespace
} // namespace tavelin
