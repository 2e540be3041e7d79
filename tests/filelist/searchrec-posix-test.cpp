/*
 * Runs SearchFirst, SearchNext and SearchEnd against Linux folders mapped as drive C:. The tests
 * check the attribute words given to symlinks, FIFOs, mount points and the dot entry, and how
 * modification times become 100-nanosecond counts. They also check what the KindOnly detail leaves
 * out, that names pass through as raw bytes, and the errno each failed search returns. The fixture
 * builds a fresh temporary folder, and its ProgramFolder roots drive C: there. The mount test
 * instead points the drive root at a loop mount's parent and sets it back to / afterwards.
 */
#include "filelist/SearchRec.h"

#include "platform/FileAttributes.h"
#include "platform/posix/DriveMapping.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace tavelin {
namespace {

// What the search makes of Linux's own kinds of entries and names.

namespace fs = std::filesystem;

// SearchFirst and SearchNext return 0 while they deliver an entry, so the loop stops at the first
// nonzero code. SearchEnd then closes the search, and the set keeps each name once, in sorted
// order.
std::set<std::string> namesFound(const std::string& pattern, std::int32_t searchAttr,
                                 SearchDetail detail = SearchDetail::Full) {
    TSearchRec entry;
    std::set<std::string> names;
    for (std::uint32_t code = SearchFirst(pattern, searchAttr, entry, detail); code == 0;
         code = SearchNext(entry))
        names.insert(entry.EntryName);
    SearchEnd(entry);
    return names;
}

// Drive C: is rooted in a fresh folder holding one entry of every kind.
class LinuxDirectorySearchTest : public ::testing::Test {
protected:
    LinuxDirectorySearchTest() {
        test::WriteFile(m_root.path() / "a.txt", "12345");
        test::WriteFile(m_root.path() / ".hidden", "");
        fs::create_directory(m_root.path() / "sub");
        fs::create_symlink("a.txt", m_root.path() / "link");
        EXPECT_EQ(mkfifo((m_root.path() / "fifo").c_str(), 0644), 0);
    }

    test::TempDir m_root;
    // Declared after m_root because members are built in declaration order, so the folder exists
    // before the drive is rooted in it.
    test::ProgramFolder m_drive{m_root.path()};
};

TEST_F(LinuxDirectorySearchTest, LinksFifosAndDotAreDescribedByTheirKind) {
    const struct {
        std::string name;
        std::uint32_t attributes;
    } cases[] = {
        {"link", faSysFile | faReparsePoint},
        {"fifo", faSysFile},
        {".", faDirectory},
    };
    for (const auto& c : cases) {
        TSearchRec entry;
        // 63 is 0x3F, every search attribute bit, so no kind of entry is skipped and only the
        // pattern decides the match.
        ASSERT_EQ(SearchFirst("C:\\" + c.name, 63, entry), 0u) << c.name;
        EXPECT_EQ(entry.EntryAttributes, c.attributes) << c.name;
    }
}

TEST_F(LinuxDirectorySearchTest, LastWriteTimeDropsNanosecondsBelow100) {
    // FileTime counts 100-ns ticks from 1601, so 11,644,473,600 seconds are added to the Unix
    // time. The 123,456,789 ns become 1,234,567 ticks, and the last 89 ns are dropped.
    const struct timespec written { 1'600'000'000, 123'456'789 };
    test::SetModificationTime(m_root.path() / "a.txt", written);
    TSearchRec entry;
    ASSERT_EQ(SearchFirst("C:\\a.txt", 63, entry), 0u);
    EXPECT_EQ(entry.SystemData.LastWriteTime.AsInt64(),
              (1'600'000'000LL + 11'644'473'600LL) * 10'000'000 + 1'234'567);
}

TEST_F(LinuxDirectorySearchTest, KindOnlyDescribesFoldersAndOnlyTheKindOfOtherEntries) {
    TSearchRec entry;
    // 22 is 0x16, which admits hidden, system and folder entries besides plain files.
    for (std::uint32_t code = SearchFirst("C:\\*.*", 22, entry, SearchDetail::KindOnly); code == 0;
         code = SearchNext(entry)) {
        // With KindOnly, a folder still gets its write time, while a plain file reports neither
        // attributes nor size. A link is still a system file and reparse point, and a leading dot
        // still means hidden.
        if (entry.EntryName == "sub") {
            EXPECT_EQ(entry.EntryAttributes, faDirectory);
            EXPECT_NE(entry.SystemData.LastWriteTime.AsInt64(), 0);
        } else if (entry.EntryName == "a.txt") {
            EXPECT_EQ(entry.EntryAttributes, 0u);
            EXPECT_EQ(entry.EntrySize, 0);
        } else if (entry.EntryName == "link") {
            EXPECT_EQ(entry.EntryAttributes, faSysFile | faReparsePoint);
        } else if (entry.EntryName == ".hidden") {
            EXPECT_EQ(entry.EntryAttributes, faHidden);
        }
    }
}

TEST_F(LinuxDirectorySearchTest, NamesPassThroughByteForByte) {
    // Names with blanks, quotes, a newline, non-UTF-8 bytes and a backslash must come back exactly
    // as stored, neither decoded nor split at the backslash.
    const std::string odd[] = {"with blank",       "\"quoted\"", "new\nline",
                               "latin1 \xE9t\xE9", "  ",         "back\\slash"};
    for (const std::string& name : odd)
        test::WriteFile(m_root.path() / "sub" / name, "");

    std::set<std::string> expected{".", ".."};
    expected.insert(std::begin(odd), std::end(odd));
    EXPECT_EQ(namesFound("C:\\sub\\*", 63), expected);
    // The mask holds the same raw byte as the name, so masks are compared byte for byte too.
    EXPECT_EQ(namesFound("C:\\sub\\*\xE9*", 63), std::set<std::string>{"latin1 \xE9t\xE9"});
}

TEST_F(LinuxDirectorySearchTest, FolderWithoutEntriesOrSearchReturnsTheErrnoCode) {
    const struct {
        std::string pattern;
        std::uint32_t code;
    } cases[] = {
        {"C:\\missing\\*", ENOENT}, {"C:\\a.txt\\*", ENOTDIR}, {"C:\\*.none", ENOENT},
        {"C:\\sub\\", ENOENT},      {"D:\\*", ENOENT},         {"\\\\server\\share\\*", ENOENT},
    };
    for (const auto& c : cases) {
        TSearchRec entry;
        EXPECT_EQ(SearchFirst(c.pattern, 63, entry), c.code) << c.pattern;
        // A failed SearchFirst leaves no search open, so the record needs no SearchEnd after it.
        EXPECT_FALSE(entry.SearchHandle.IsOpen()) << c.pattern;
    }
}

TEST(LinuxDirectorySearchMount, MountPointIsAFolderAndAReparsePoint) {
    std::string whyNot;
    // A tmpfs image of 1 << 20 bytes (1 MiB); whyNot receives the reason when mounting is
    // impossible, and the test is then skipped.
    const auto mount = test::LoopMount::Create("tmpfs", "", 1 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    // Rooting the drive at the mount's parent makes the mount point an entry of C:\, so it is
    // searched like any other entry.
    SetDriveRoot(mount->path().parent_path().string());
    for (SearchDetail detail : {SearchDetail::Full, SearchDetail::KindOnly}) {
        TSearchRec entry;
        ASSERT_EQ(SearchFirst("C:\\mnt", 22, entry, detail), 0u);
        EXPECT_EQ(entry.EntryAttributes, faDirectory | faReparsePoint);
    }
    // Puts the drive root back to / so later tests resolve C: as before.
    SetDriveRoot("/");
}

} // namespace
} // namespace tavelin
