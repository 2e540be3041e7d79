/*
 * Checks SearchFirst, SearchNext and SearchEnd on this system and NameMatchesMask. The tests cover
 * which names * and *.* return, and how the search attribute becomes ExcludeMask. They also cover
 * what each entry record carries, the codes of failed searches, calls after the end, relative
 * patterns, and that no descriptor outlives a search. DirectorySearchTest builds a temporary
 * folder with a text file, a file without extension, a subfolder, and helper-made hidden,
 * read-only and system files. Patterns reach that folder through the program path text its
 * ProgramFolder gives.
 */
#include "filelist/SearchRec.h"

#include "platform/FileAttributes.h"
#include "platform/WildcardMatches.h"
#include "support/FileWriting.h"
#include "support/ProcessProbe.h"
#include "support/ProgramFolder.h"
#include "support/SystemEntries.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::kPlainFileBits;

// Stops at the first nonzero code from SearchFirst or SearchNext, then SearchEnd closes the
// search. The set keeps each name once, so order does not matter.
std::set<std::string> namesFound(const std::string& pattern, std::int32_t searchAttr) {
    TSearchRec entry;
    std::set<std::string> names;
    for (std::uint32_t code = SearchFirst(pattern, searchAttr, entry); code == 0;
         code = SearchNext(entry))
        names.insert(entry.EntryName);
    SearchEnd(entry);
    return names;
}

// A fresh folder holding a plain file and a folder, and files that are
// read-only, hidden and system as this system makes them.
class DirectorySearchTest : public ::testing::Test {
protected:
    DirectorySearchTest() {
        test::WriteFile(m_root.path() / "a.txt", "12345");
        test::WriteFile(m_root.path() / "noext", "");
        fs::create_directory(m_root.path() / "sub");
    }

    // Appends a Windows-style tail to the folder's program path, so at("*") searches the fixture
    // folder and at("sub\\*") its subfolder.
    std::string at(std::string_view below) const { return m_folder.text() + std::string(below); }

    test::TempDir m_root;
    test::ProgramFolder m_folder{m_root.path()};
    // The helper chooses and returns each name, so tests refer to these members rather than fixed
    // names. They are initialised after m_root, whose folder must already exist.
    const std::string m_hidden = test::MakeFileWithAttributes(m_root.path(), "hidden", faHidden);
    const std::string m_locked = test::MakeFileWithAttributes(m_root.path(), "locked", faReadOnly);
    const std::string m_system = test::MakeFileWithAttributes(m_root.path(), "system", faSysFile);
};

TEST_F(DirectorySearchTest, StarAndStarDotStarDeliverEveryEntry) {
    const std::set<std::string> every{".",      "..",     "a.txt", "noext",
                                      m_hidden, m_locked, "sub",   m_system};
    EXPECT_EQ(namesFound(at("*"), 63), every);
    // *.* also finds names without a dot, and 22 (0x16) admits as much here as 63 does.
    EXPECT_EQ(namesFound(at("*.*"), 22), every);
    EXPECT_EQ(namesFound(at("*.txt"), 63), std::set<std::string>{"a.txt"});
    // ?o* needs o as the second byte; the test expects the read-only file's helper-given name to
    // have one too.
    EXPECT_EQ(namesFound(at("?o*"), 63), (std::set<std::string>{"noext", m_locked}));
}

TEST_F(DirectorySearchTest, SearchAttributeDecidesWhichKindsAreSkipped) {
    const std::set<std::string> files{"a.txt", "noext", m_locked};
    const struct {
        std::int32_t searchAttr;
        std::uint32_t excludeMask;
        std::set<std::string> extra;
    } cases[] = {
        {0x00, 0x16, {}},
        {0x01, 0x16, {}},
        {0x02, 0x14, {m_hidden}},
        {0x04, 0x12, {m_system}},
        {0x10, 0x06, {".", "..", "sub"}},
        {0x16, 0x00, {m_hidden, m_system, ".", "..", "sub"}},
        {0x3F, 0x00, {m_hidden, m_system, ".", "..", "sub"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> expected = files;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(namesFound(at("*"), c.searchAttr), expected) << c.searchAttr;
        TSearchRec entry;
        // The return code is ignored here because only the ExcludeMask the call sets is checked.
        // NoDescriptorStaysOpen shows that an abandoned record leaks nothing.
        SearchFirst(at("*"), c.searchAttr, entry);
        EXPECT_EQ(entry.ExcludeMask, c.excludeMask) << c.searchAttr;
    }
}

TEST_F(DirectorySearchTest, EntryCarriesSizeTimeAndAttributeWord) {
    // (1,600,000,000 + 11,644,473,600) × 10,000,000 + 1,234,567 is a Unix time moved to the 1601
    // epoch in 100-ns ticks. The search must report it exactly.
    const FileTime written =
        FileTime::FromInt64((1'600'000'000LL + 11'644'473'600LL) * 10'000'000 + 1'234'567);
    test::SetLastWriteTime(m_root.path() / "a.txt", written);

    const struct {
        std::string name;
        std::uint32_t attributes;
    } cases[] = {
        {"a.txt", kPlainFileBits},
        {m_locked, faReadOnly | kPlainFileBits},
        {m_hidden, faHidden | kPlainFileBits},
        {m_system, faSysFile | kPlainFileBits},
        {"sub", faDirectory},
    };
    for (const auto& c : cases) {
        TSearchRec entry;
        ASSERT_EQ(SearchFirst(at(c.name), 63, entry), 0u) << c.name;
        EXPECT_EQ(entry.EntryName, c.name);
        EXPECT_EQ(entry.EntryAttributes, c.attributes) << c.name;
        // The converted EntryAttributes and the raw SystemData.FileAttributes must be the same
        // word.
        EXPECT_EQ(entry.SystemData.FileAttributes, c.attributes) << c.name;
    }

    TSearchRec entry;
    ASSERT_EQ(SearchFirst(at("a.txt"), 63, entry), 0u);
    EXPECT_EQ(entry.EntrySize, 5);
    EXPECT_EQ(entry.SystemData.LastWriteTime, written);
}

TEST_F(DirectorySearchTest, FolderWithoutEntriesOrSearchReturnsTheSystemCodeClosed) {
    // These are a missing folder, a file used as a folder, no match, and an empty name after a
    // trailing backslash.
    for (const char* below : {"missing\\*", "a.txt\\*", "*.none", "sub\\"}) {
        TSearchRec entry;
        const std::uint32_t code = SearchFirst(at(below), 63, entry);
        EXPECT_NE(code, 0u) << below;
        DirectorySearch search;
        FindData found;
        // SearchFirst must return the very code that DirectorySearch::First reports as its failure
        // for the same pattern.
        EXPECT_EQ(SystemStatus::Failure(code), search.First(at(below), SearchDetail::Full, found))
            << below;
        EXPECT_FALSE(entry.SearchHandle.IsOpen()) << below;
    }
}

TEST_F(DirectorySearchTest, ExhaustedSearchKeepsAnsweringNonzeroUntilEnded) {
    TSearchRec entry;
    ASSERT_EQ(SearchFirst(at("a.txt"), 63, entry), 0u);
    // Once past the only match, SearchNext keeps failing. SearchEnd may be called twice, and
    // SearchNext on an ended record fails instead of reopening.
    EXPECT_NE(SearchNext(entry), 0u);
    EXPECT_NE(SearchNext(entry), 0u);
    SearchEnd(entry);
    SearchEnd(entry);
    EXPECT_FALSE(entry.SearchHandle.IsOpen());
    EXPECT_NE(SearchNext(entry), 0u);
}

TEST_F(DirectorySearchTest, RelativePatternsSearchTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    // This changes the process-wide current folder, so it is restored at the end to keep later
    // tests' relative paths as before.
    fs::current_path(m_root.path() / "sub");
    test::WriteFile("here", "");
    EXPECT_EQ(namesFound("*", 63), (std::set<std::string>{".", "..", "here"}));
    // A drive letter without a backslash is relative to the current folder, just like a bare *.
    EXPECT_EQ(namesFound("C:*", 63), (std::set<std::string>{".", "..", "here"}));
    EXPECT_EQ(namesFound("..\\a.*", 63), std::set<std::string>{"a.txt"});
    fs::current_path(previous);
}

TEST_F(DirectorySearchTest, NoDescriptorStaysOpen) {
    // The system may keep handles of its own from the first search on (Wine
    // does); they are not the search's.
    namesFound(at("*"), 63);
    // Counted only after a first search, so handles the system keeps from then on are not charged
    // to the searches below.
    const std::size_t before = test::OpenDescriptorCount();
    {
        TSearchRec abandoned;
        ASSERT_EQ(SearchFirst(at("*"), 63, abandoned), 0u);
        TSearchRec reused;
        // Reusing a record, even for a failing search, must close the search it held. Moving a
        // handle into a DirectorySearch and move-assigning another over it must close the one
        // replaced.
        SearchFirst(at("*"), 63, reused);
        SearchFirst(at("sub\\*"), 63, reused);
        SearchFirst(at("missing\\*"), 63, reused);
        TSearchRec moved;
        SearchFirst(at("*"), 63, moved);
        DirectorySearch target = std::move(moved.SearchHandle);
        target = std::move(abandoned.SearchHandle);
    }
    EXPECT_EQ(test::OpenDescriptorCount(), before);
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
