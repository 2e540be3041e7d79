#include "filelist/SearchRec.h"

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/WildcardMatches.h"
#include "support/BtrfsMount.h"
#include "support/FileProbe.h"
#include "support/ProcessProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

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
class DirectorySearchTest : public ::testing::Test {
protected:
    DirectorySearchTest() {
        SetDriveRoot(m_root.path().string());
        test::WriteFile(m_root.path() / "a.txt", "12345");
        test::WriteFile(m_root.path() / "noext", "");
        test::WriteFile(m_root.path() / ".hidden", "");
        test::WriteFile(m_root.path() / "locked", "");
        fs::permissions(m_root.path() / "locked", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(m_root.path() / "sub");
        fs::create_symlink("a.txt", m_root.path() / "link");
        EXPECT_EQ(mkfifo((m_root.path() / "fifo").c_str(), 0644), 0);
    }
    ~DirectorySearchTest() override { SetDriveRoot("/"); }

    test::TempDir m_root;
};

TEST_F(DirectorySearchTest, StarAndStarDotStarDeliverEveryEntry) {
    const std::set<std::string> every{".",      "..",  "a.txt", "noext", ".hidden",
                                      "locked", "sub", "link",  "fifo"};
    EXPECT_EQ(namesFound("C:\\*", 63), every);
    EXPECT_EQ(namesFound("C:\\*.*", 22), every);
    EXPECT_EQ(namesFound("C:\\*.txt", 63), std::set<std::string>{"a.txt"});
    EXPECT_EQ(namesFound("C:\\?o*", 63), (std::set<std::string>{"noext", "locked"}));
}

TEST_F(DirectorySearchTest, SearchAttributeDecidesWhichKindsAreSkipped) {
    const std::set<std::string> files{"a.txt", "noext", "locked"};
    const struct {
        std::int32_t searchAttr;
        std::uint32_t excludeMask;
        std::set<std::string> extra;
    } cases[] = {
        {0x00, 0x16, {}},
        {0x01, 0x16, {}},
        {0x02, 0x14, {".hidden"}},
        {0x04, 0x12, {"link", "fifo"}},
        {0x10, 0x06, {".", "..", "sub"}},
        {0x16, 0x00, {".hidden", "link", "fifo", ".", "..", "sub"}},
        {0x3F, 0x00, {".hidden", "link", "fifo", ".", "..", "sub"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> expected = files;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(namesFound("C:\\*", c.searchAttr), expected) << c.searchAttr;
        TSearchRec entry;
        SearchFirst("C:\\*", c.searchAttr, entry);
        EXPECT_EQ(entry.ExcludeMask, c.excludeMask) << c.searchAttr;
    }
}

TEST_F(DirectorySearchTest, EntryCarriesSizeTimeAndAttributeWord) {
    const struct timespec written { 1'600'000'000, 123'456'789 };
    test::SetModificationTime(m_root.path() / "a.txt", written);
    const std::int64_t fileTime = (1'600'000'000LL + 11'644'473'600LL) * 10'000'000 + 1'234'567;

    const struct {
        std::string name;
        std::uint32_t attributes;
    } cases[] = {
        {"a.txt", 0},
        {"locked", faReadOnly},
        {".hidden", faHidden},
        {"sub", faDirectory},
        {"link", faSysFile | faReparsePoint},
        {"fifo", faSysFile},
        {".", faDirectory},
    };
    for (const auto& c : cases) {
        TSearchRec entry;
        ASSERT_EQ(SearchFirst("C:\\" + c.name, 63, entry), 0u) << c.name;
        EXPECT_EQ(entry.EntryName, c.name);
        EXPECT_EQ(entry.EntryAttributes, c.attributes) << c.name;
        EXPECT_EQ(entry.SystemData.FileAttributes, c.attributes) << c.name;
    }

    TSearchRec entry;
    ASSERT_EQ(SearchFirst("C:\\a.txt", 63, entry), 0u);
    EXPECT_EQ(entry.EntrySize, 5);
    EXPECT_EQ(entry.SystemData.LastWriteTime.AsInt64(), fileTime);
}

TEST_F(DirectorySearchTest, KindOnlyDescribesFoldersAndOnlyTheKindOfOtherEntries) {
    TSearchRec entry;
    for (std::uint32_t code = SearchFirst("C:\\*.*", 22, entry, SearchDetail::KindOnly); code == 0;
         code = SearchNext(entry)) {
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

TEST_F(DirectorySearchTest, NamesPassThroughByteForByteButNoneWithABackslash) {
    const std::string odd[] = {"with blank", "\"quoted\"", "new\nline", "latin1 \xE9t\xE9", "  "};
    for (const std::string& name : odd)
        test::WriteFile(m_root.path() / "sub" / name, "");
    test::WriteFile(m_root.path() / "sub" / "back\\slash", "");

    std::set<std::string> expected{".", ".."};
    expected.insert(std::begin(odd), std::end(odd));
    EXPECT_EQ(namesFound("C:\\sub\\*", 63), expected);
    EXPECT_EQ(namesFound("C:\\sub\\*\xE9*", 63), std::set<std::string>{"latin1 \xE9t\xE9"});
}

TEST_F(DirectorySearchTest, FolderWithoutEntriesOrSearchReturnsTheSystemCodeClosed) {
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
        EXPECT_FALSE(entry.SearchHandle.IsOpen()) << c.pattern;
    }
}

TEST_F(DirectorySearchTest, ExhaustedSearchKeepsAnsweringNonzeroUntilEnded) {
    TSearchRec entry;
    ASSERT_EQ(SearchFirst("C:\\a.txt", 63, entry), 0u);
    EXPECT_NE(SearchNext(entry), 0u);
    EXPECT_NE(SearchNext(entry), 0u);
    SearchEnd(entry);
    SearchEnd(entry);
    EXPECT_FALSE(entry.SearchHandle.IsOpen());
    EXPECT_NE(SearchNext(entry), 0u);
}

TEST_F(DirectorySearchTest, RelativePatternsSearchTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(m_root.path() / "sub");
    test::WriteFile("here", "");
    EXPECT_EQ(namesFound("*", 63), (std::set<std::string>{".", "..", "here"}));
    EXPECT_EQ(namesFound("C:*", 63), (std::set<std::string>{".", "..", "here"}));
    EXPECT_EQ(namesFound("..\\a.*", 63), std::set<std::string>{"a.txt"});
    fs::current_path(previous);
}

TEST_F(DirectorySearchTest, NoDescriptorStaysOpen) {
    const std::size_t before = test::OpenDescriptorCount();
    {
        TSearchRec abandoned;
        ASSERT_EQ(SearchFirst("C:\\*", 63, abandoned), 0u);
        TSearchRec reused;
        SearchFirst("C:\\*", 63, reused);
        SearchFirst("C:\\sub\\*", 63, reused);
        SearchFirst("C:\\missing\\*", 63, reused);
        TSearchRec moved;
        SearchFirst("C:\\*", 63, moved);
        DirectorySearch target = std::move(moved.SearchHandle);
        target = std::move(abandoned.SearchHandle);
    }
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(DirectorySearchMount, MountPointIsAFolderAndAReparsePoint) {
    std::string whyNot;
    const auto mount = test::LoopMount::Create("tmpfs", "", 1 << 20, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
    SetDriveRoot(mount->path().parent_path().string());
    for (SearchDetail detail : {SearchDetail::Full, SearchDetail::KindOnly}) {
        TSearchRec entry;
        ASSERT_EQ(SearchFirst("C:\\mnt", 22, entry, detail), 0u);
        EXPECT_EQ(entry.EntryAttributes, faDirectory | faReparsePoint);
    }
    SetDriveRoot("/");
}

struct MaskCase {
    std::string mask;
    std::string name;
    bool matches;
};

TEST(NameMasks, WindowsWildcardsMatchedByteForByte) {
    const MaskCase cases[] = {
        {"*", "noext", true},     {"*.*", "noext", true},     {"*.*", ".hidden", true},
        {"*.txt", "a.txt", true}, {"*.txt", "a.TXT", false},  {"*.txt", "txt", false},
        {"?.txt", "a.txt", true}, {"?.txt", "ab.txt", false}, {"a?", "a", false},
        {"a.*", "a", true},       {"a.*", "a.b.c", true},     {"a*b", "aXbYb", true},
        {"a*b", "aXbY", false},   {"*a*a*", "banana", true},  {"?", "\xC3\xA9", false},
        {"??", "\xC3\xA9", true}, {"", "a", false},           {"abc", "abc", true},
        {"abc", "ABC", false},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(NameMatchesMask(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

} // namespace
} // namespace tavelin
