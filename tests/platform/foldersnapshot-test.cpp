/*
 * Checks DirectorySearch when a FolderSnapshot is passed to it. An unchanged folder is served from
 * its snapshot under IfUnchanged, and served from it unconditionally under AsTaken. A folder
 * changed by an added, removed or renamed name, or replaced by another folder, is read again. A
 * folder removed or swapped for a link makes First fail and leave the search closed. A folder that
 * cannot be opened yields an empty snapshot. Each test roots C: in a temporary folder holding f,
 * with kept.txt of 3 bytes and grows.txt of 1 byte, and other.txt beside f.
 */
#include "platform/DirectorySearch.h"

#include "platform/PathAnchor.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace tavelin {
namespace {

// A folder's snapshot stands for the folder in a later search only while the
// folder is the one read and no name in it has changed.

namespace fs = std::filesystem;

// Each entry's name with its size, as a search delivers them.
using Found = std::map<std::string, std::int64_t>;

// Names map to sizes, so the order of delivery does not matter. The loop stops at the first status
// that is not a success. Passing {} gives no snapshot, so the folder is read directly.
Found search(const std::string& pattern, const FolderSnapshot& snapshot, SnapshotUse use) {
    DirectorySearch search;
    FindData entry;
    Found found;
    for (SystemStatus more = search.First(pattern, SearchDetail::Full, entry, snapshot, use);
         more.Succeeded(); more = search.Next(entry))
        found[std::string(entry.FileName)] = entry.FileSize;
    return found;
}

// A folder changed within the clock's current tick is never trusted to be
// unchanged later, so the tests that expect the snapshot to be used wait
// until the clock has moved past the folder's last change.
void waitUntilClockPasses(const fs::path& folder) {
    // Polls every millisecond until the coarse real-time clock is strictly past the folder's
    // ctime.
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > status.st_ctim.tv_sec ||
            (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class FolderSnapshotTest : public ::testing::Test {
protected:
    FolderSnapshotTest() {
        fs::create_directory(folder());
        test::WriteFile(folder() / "kept.txt", "123");
        test::WriteFile(folder() / "grows.txt", "1");
        // other.txt is a plain file, which the empty-snapshot test addresses as a folder.
        test::WriteFile(m_root.path() / "other.txt", "");
    }
    fs::path folder() const { return m_root.path() / "f"; }

    test::TempDir m_root;
    // Declared after m_root, so it is built once the temporary folder exists.
    test::ProgramFolder m_drive{m_root.path()};
};

TEST_F(FolderSnapshotTest, UnchangedFolderIsSearchedInItsSnapshot) {
    ASSERT_NO_FATAL_FAILURE(waitUntilClockPasses(folder()));
    const FolderSnapshot snapshot = FolderSnapshot::Take("C:\\f\\");
    ASSERT_FALSE(snapshot.Empty());
    // A file's own change leaves its folder as it was: the snapshot's size
    // shows that the folder was not read again.
    test::AppendToFile(folder() / "grows.txt", "2345");

    // The sizes of "." and ".." come from fresh searches, since the snapshot must agree with them.
    // grows.txt keeps its snapshot size of 1 although it now holds 5 bytes.
    const Found taken{{".", search("C:\\f\\.", {}, SnapshotUse::IfUnchanged).at(".")},
                      {"..", search("C:\\f\\..", {}, SnapshotUse::IfUnchanged).at("..")},
                      {"kept.txt", 3},
                      {"grows.txt", 1}};
    EXPECT_EQ(search("C:\\f\\*", snapshot, SnapshotUse::IfUnchanged), taken);
    EXPECT_EQ(search("C:\\f\\*", snapshot, SnapshotUse::AsTaken), taken);
    // The pattern is still applied to the snapshot's entries: only grows.txt matches g*.
    EXPECT_EQ(search("C:\\f\\g*", snapshot, SnapshotUse::IfUnchanged), (Found{{"grows.txt", 1}}));
    // Without a snapshot the folder is read, and the appended bytes show as size 5.
    EXPECT_EQ(search("C:\\f\\*", {}, SnapshotUse::IfUnchanged).at("grows.txt"), 5);
}

TEST_F(FolderSnapshotTest, ChangedOrReplacedFolderIsReadAgain) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
        Found expected;
    } cases[] = {
        {"file added",
         [](const fs::path& f) { test::WriteFile(f / "new.txt", "12"); },
         {{"kept.txt", 3}, {"grows.txt", 1}, {"new.txt", 2}}},
        {"file removed", [](const fs::path& f) { fs::remove(f / "grows.txt"); }, {{"kept.txt", 3}}},
        {"file renamed",
         [](const fs::path& f) { fs::rename(f / "grows.txt", f / "grew.txt"); },
         {{"kept.txt", 3}, {"grew.txt", 1}}},
        {"folder replaced",
         [](const fs::path& f) {
             // The new folder has the same path and a kept.txt of its own with 4 bytes, so the
             // expected result shows it was read instead of the snapshot.
             fs::rename(f, f.parent_path() / "old");
             fs::create_directory(f);
             test::WriteFile(f / "kept.txt", "1234");
         },
         {{"kept.txt", 4}}},
    };
    for (const auto& c : cases) {
        // Each case rebuilds f and removes old, so one case's change cannot carry into the next.
        fs::remove_all(folder());
        fs::remove_all(m_root.path() / "old");
        fs::create_directory(folder());
        test::WriteFile(folder() / "kept.txt", "123");
        test::WriteFile(folder() / "grows.txt", "1");
        ASSERT_NO_FATAL_FAILURE(waitUntilClockPasses(folder()));
        const FolderSnapshot snapshot = FolderSnapshot::Take("C:\\f\\");
        c.change(folder());
        EXPECT_EQ(search("C:\\f\\*.txt", snapshot, SnapshotUse::IfUnchanged), c.expected) << c.what;
    }
}

TEST_F(FolderSnapshotTest, FolderGoneOrSwappedForALinkIsNotSearched) {
    const PathAnchor anchor("C:\\");
    const struct {
        const char* what;
        std::function<void()> change;
        std::uint32_t code;
    } cases[] = {
        {"removed", [this] { fs::remove_all(folder()); }, ENOENT},
        {"swapped for a link",
         [this] {
             fs::rename(folder(), m_root.path() / "moved");
             // A link to the moved folder now stands at f's path, and the search must fail with
             // ELOOP rather than follow it.
             fs::create_directory_symlink(m_root.path() / "moved", folder());
         },
         ELOOP},
    };
    for (const auto& c : cases) {
        fs::remove_all(m_root.path() / "moved");
        fs::remove_all(folder());
        fs::create_directory(folder());
        test::WriteFile(folder() / "kept.txt", "123");
        ASSERT_NO_FATAL_FAILURE(waitUntilClockPasses(folder()));
        const FolderSnapshot snapshot = FolderSnapshot::Take("C:\\f\\");
        ASSERT_FALSE(snapshot.Empty()) << c.what;
        c.change();
        DirectorySearch search;
        FindData entry;
        EXPECT_EQ(
            search.First("C:\\f\\*", SearchDetail::Full, entry, snapshot, SnapshotUse::IfUnchanged),
            SystemStatus::Failure(c.code))
            << c.what;
        EXPECT_FALSE(search.IsOpen()) << c.what;
    }
}

TEST_F(FolderSnapshotTest, FolderThatCannotBeOpenedGivesAnEmptySnapshot) {
    const PathAnchor anchor("C:\\");
    fs::create_directory_symlink(folder(), m_root.path() / "link");
    // A missing folder, a file named as a folder and a link to a folder each give an empty
    // snapshot.
    for (const char* folderText : {"C:\\missing\\", "C:\\other.txt\\", "C:\\link\\"})
        EXPECT_TRUE(FolderSnapshot::Take(folderText).Empty()) << folderText;
}

} // namespace
} // namespace tavelin
