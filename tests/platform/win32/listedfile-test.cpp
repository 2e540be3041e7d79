/*
 * Checks that opening files and folders listed under a folder never goes through a symbolic link,
 * rejects a file swapped in since the listing, works past MAX_PATH, and holds while another user
 * swaps a folder for a link. The fixture builds a tree with a read-only victim and a writable
 * outside file of the same name, and each link test ends by checking that the outside file's
 * attributes and bytes are unchanged. Links and the swapping loop are made by host programs
 * started through Wine, so the tests poll for the entries and marker files those programs create.
 */
#include "platform/DirectorySearch.h"
#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/OpenedFolder.h"
#include "platform/PathAnchor.h"
#include "platform/ProgramErrors.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/SystemEntries.h"
#include "support/TempDir.h"
#include "support/win32/WineHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// ERROR_STOPPED_ON_SYMLINK: what an entry that would lead through a link gets.
constexpr std::uint32_t kLinkRefused = 681;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string bytesOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// The entry of that name as a search of the folder lists it.
std::optional<FindData> listed(const OpenedFolder& folder, const std::string& name) {
    DirectorySearch search;
    FindData entry;
    // Only the first match is kept; any failed search, such as no entry of that name, gives
    // nullopt rather than a status.
    if (search
            .First(folder, name, SearchDetail::Full, entry, FolderSnapshot(),
                   SnapshotUse::IfUnchanged)
            .Failed())
        return std::nullopt;
    return entry;
}

// Waits up to a minute for an entry to appear, made by a host program.
bool waitForEntry(const fs::path& entry) {
    // 6000 polls of 10 ms make the minute; the host program runs outside this process, so its
    // entry appears at no known moment.
    for (int waited = 0; waited < 6000; ++waited) {
        if (GetFileAttributesW(entry.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(10);
    }
    return false;
}

// A tree with a read-only file in deep\deeper\victim, and outside it a
// writable file of the same name that no step may reach.
class ListedFileTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts from the same tree and outside file.
    ListedFileTest() {
        fs::create_directories(m_tree / "deep" / "deeper" / "victim");
        fs::create_directories(m_outside);
        test::WriteFile(m_victim, "inside");
        SetFileAttributesW(m_victim.c_str(), FILE_ATTRIBUTE_READONLY);
        test::WriteFile(m_outsideFile, "outside");
        // Recorded once, after writing, so expectOutsideUnchanged compares with the state before
        // any test step.
        m_outsideAttributes = GetFileAttributesW(m_outsideFile.c_str());
    }

    void expectOutsideUnchanged() const {
        EXPECT_EQ(GetFileAttributesW(m_outsideFile.c_str()), m_outsideAttributes);
        EXPECT_EQ(bytesOf(m_outsideFile), "outside");
    }

    // Opens the tree by its path text and then each child by name; once a step fails the later
    // ones are skipped, so the first failure is the one returned.
    SystemResult<OpenedFolder> openDeeper() const {
        SystemResult<OpenedFolder> folder = OpenedFolder::Open(m_treeText);
        for (const char* name : {"deep", "deeper"})
            if (folder.Succeeded())
                folder = folder.Value().OpenChild(name);
        return folder;
    }

    // Declared first because the members below are initialised from it, in declaration order.
    const test::TempDir m_root;
    const fs::path m_tree = m_root.path() / "tree";
    // Used as a folder prefix that names are appended to directly, as in the texts below.
    const std::string m_treeText = test::ProgramFolder(m_tree).text();
    const fs::path m_victim = m_tree / "deep" / "deeper" / "victim" / "important.txt";
    const fs::path m_outside = m_root.path() / "outside";
    const fs::path m_outsideFile = m_outside / "important.txt";
    DWORD m_outsideAttributes = 0;
};

TEST_F(ListedFileTest, LinksBelowTheTypedFolderAreNeverFollowed) {
    // The folder link sits beside victim and leads to the outside folder.
    const test::FolderLink folderLink(m_tree / "deep" / "deeper" / "linked", m_outside);
    const std::optional<std::string> hostFile = test::wine::HostPath(m_outsideFile);
    const std::optional<std::string> hostLink =
        test::wine::HostPath(m_tree / "deep" / "deeper" / "file link");
    ASSERT_TRUE(hostFile && hostLink);
    // The file link is a host symbolic link to the outside file's host path.
    test::wine::StartHostProgram("/bin/ln", {"-s", *hostFile, *hostLink});
    ASSERT_TRUE(waitForEntry(m_tree / "deep" / "deeper" / "file link"));

    // The anchor lives until the test ends, so every open below happens while it is in place.
    const PathAnchor anchor(m_treeText);
    SystemResult<OpenedFolder> deeper = openDeeper();
    ASSERT_TRUE(deeper.Succeeded()) << deeper.Status().Code();
    // Opening by name from the opened folder must refuse both the folder link and the file link
    // with kLinkRefused.
    EXPECT_EQ(deeper.Value().OpenChild("linked").Status(), SystemStatus::Failure(kLinkRefused));
    EXPECT_EQ(ListedFile::Open(deeper.Value(), "file link", {}).Status(),
              SystemStatus::Failure(kLinkRefused));
    // A path text below the typed folder is followed from it, name by name.
    const std::string below = m_treeText + "deep\\deeper\\";
    EXPECT_EQ(OpenedFolder::Open(below + "linked").Status(), SystemStatus::Failure(kLinkRefused));
    for (const std::string& path : {below + "file link", below + "linked\\important.txt"}) {
        SystemResult<ListedFile> file = ListedFile::Open(path, {});
        EXPECT_FALSE(file.Succeeded()) << path;
        // Should an open succeed, the change of attributes must still fail, so the outside check
        // below shows whether anything reached the outside file.
        if (file.Succeeded()) {
            EXPECT_TRUE(file.Value().SetAttributes(faReadOnly).Failed());
        }
    }
    expectOutsideUnchanged();
}

TEST_F(ListedFileTest, FileReplacedSinceTheListingIsNotTheListedFile) {
    SystemResult<OpenedFolder> deeper = openDeeper();
    ASSERT_TRUE(deeper.Succeeded());
    SystemResult<OpenedFolder> victim = deeper.Value().OpenChild("victim");
    ASSERT_TRUE(victim.Succeeded());
    const std::optional<FindData> entry = listed(victim.Value(), "important.txt");
    ASSERT_TRUE(entry);
    // Without a known identity the later comparison would prove nothing.
    ASSERT_TRUE(entry->Identity.IsKnown());
    // With the file unchanged, the listed identity matches and the open succeeds.
    ASSERT_TRUE(ListedFile::Open(victim.Value(), "important.txt", entry->Identity).Succeeded());

    const fs::path other = m_victim.parent_path() / "other.txt";
    test::WriteFile(other, "other");
    // The read-only victim is made normal so that MoveFileExW may replace it.
    SetFileAttributesW(m_victim.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(MoveFileExW(other.c_str(), m_victim.c_str(), MOVEFILE_REPLACE_EXISTING));
    // Same name, new file: the open compares identities and fails, both by step and by path text.
    EXPECT_EQ(ListedFile::Open(victim.Value(), "important.txt", entry->Identity).Status(),
              SystemStatus::Failure(kErrorNotTheListedFile));
    EXPECT_EQ(ListedFile::Open(m_treeText + "deep\\deeper\\victim\\important.txt", entry->Identity)
                  .Status(),
              SystemStatus::Failure(kErrorNotTheListedFile));
}

TEST_F(ListedFileTest, FolderPastMaxPathIsListedAndChanged) {
    std::wstring path = L"\\\\?\\" + m_tree.wstring();
    std::string text = m_treeText;
    for (int level = 0; level < 6; ++level) {
        // Six levels of 60 letters each, one letter per level, add 366 characters with their
        // separators, so the text passes 260 whatever the temporary root.
        const std::string name(60, static_cast<char>('a' + level));
        path += L"\\" + std::wstring(name.begin(), name.end());
        text += name + "\\";
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(text.size(), 260u);
    const std::wstring file = path + L"\\long.txt";
    test::WriteFile(fs::path(file), "long");

    DirectorySearch search;
    FindData entry;
    ASSERT_EQ(search.First(text + "*.txt", SearchDetail::Full, entry), SystemStatus());
    EXPECT_EQ(entry.FileName, "long.txt");
    EXPECT_TRUE(entry.Identity.IsKnown());
    SystemResult<ListedFile> opened = ListedFile::Open(text + "long.txt", entry.Identity);
    ASSERT_TRUE(opened.Succeeded()) << opened.Status().Code();
    // The read-back must equal the flags exactly, so faReadOnly and faArchive carry the system's
    // attribute values.
    EXPECT_EQ(opened.Value().SetAttributes(faReadOnly | faArchive), SystemStatus());
    EXPECT_EQ(GetFileAttributesW(file.c_str()), static_cast<DWORD>(faReadOnly | faArchive));
    // Clearing read-only must keep the archive flag, and restoring must bring read-only back
    // beside it.
    EXPECT_EQ(opened.Value().ClearReadOnly(), SystemStatus());
    EXPECT_EQ(GetFileAttributesW(file.c_str()), static_cast<DWORD>(faArchive));
    EXPECT_EQ(opened.Value().RestoreReadOnly(), SystemStatus());
    EXPECT_EQ(GetFileAttributesW(file.c_str()), static_cast<DWORD>(faReadOnly | faArchive));
}

// Another user swaps the victim's folder for a link to the outside folder
// and back, over and over, while the steps list and change the victim.
TEST_F(ListedFileTest, FolderSwappedByAnotherUserDuringTheStepsLeadsNowhere) {
    const fs::path deeper = m_victim.parent_path().parent_path();
    const std::optional<std::string> hostDeeper = test::wine::HostPath(deeper);
    const std::optional<std::string> hostOutside = test::wine::HostPath(m_outside);
    ASSERT_TRUE(hostDeeper && hostOutside);
    // In the victim's parent, each round renames victim away, puts a link named victim to the
    // outside folder, removes it and renames the real folder back; the started and stopped files
    // mark the loop's ends.
    const std::string swapping =
        "cd \"$0\" && touch started && while [ ! -e stop ]; do mv victim real && "
        "ln -s \"$1\" victim && rm victim && mv real victim; done; touch stopped";
    // The folder is opened to all so that nobody, the user setpriv switches to, may rename inside
    // it; the two host paths reach the loop as $0 and $1.
    test::wine::StartHostProgram(
        "/bin/sh", {"-c",
                    "chmod 0777 \"$0\" && exec setpriv --reuid=nobody --regid=nogroup "
                    "--clear-groups /bin/sh -c '" +
                        swapping + "' \"$0\" \"$1\"",
                    *hostDeeper, *hostOutside});
    ASSERT_TRUE(waitForEntry(deeper / "started"));

    int changed = 0;
    int refused = 0;
    {
        const PathAnchor anchor(m_treeText);
        for (int attempt = 0; attempt < 400; ++attempt) {
            SystemResult<OpenedFolder> folder = openDeeper();
            ASSERT_TRUE(folder.Succeeded());
            folder = folder.Value().OpenChild("victim");
            std::optional<FindData> entry;
            if (folder.Succeeded())
                entry = listed(folder.Value(), "important.txt");
            SystemResult<ListedFile> file =
                entry ? ListedFile::Open(folder.Value(), "important.txt", entry->Identity)
                      : SystemResult<ListedFile>(SystemStatus::Failure(ERROR_FILE_NOT_FOUND));
            // A step counts as changed only when both the open and the change succeed, and as
            // refused only on kLinkRefused; other failures, such as victim being renamed away,
            // count as neither.
            if (file.Succeeded() && file.Value().SetAttributes(faReadOnly | faArchive).Succeeded())
                ++changed;
            else if (folder.Status() == SystemStatus::Failure(kLinkRefused) ||
                     file.Status() == SystemStatus::Failure(kLinkRefused))
                ++refused;
        }
    }
    // The loop stops at the next round's check; waiting for stopped makes the outside check run
    // after the host has finished.
    test::WriteFile(deeper / "stop", "");
    ASSERT_TRUE(waitForEntry(deeper / "stopped"));
    expectOutsideUnchanged();
    // Both outcomes must occur, so the swap really met the steps.
    EXPECT_GT(changed, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace tavelin
