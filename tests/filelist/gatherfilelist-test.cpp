/*
 * Tests GatherFileList on a small fixed tree under a program-path folder. A run first walks the
 * folders and asks the abort callback about every entry of two searches per folder. It then lists
 * the entries that fit the name mask, attribute mode and filter, appending to the caller's list.
 * The tests pin down breadth-first order, the five match modes plus an out-of-range one, the
 * option bits, attached records, folder masks, links, relative masks, folders that are unreadable
 * or vanish, and how aborts and exceptions leave the list and open descriptors.
 */
#include "filelist/GatherFileList.h"

#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "support/FileWriting.h"
#include "support/ProcessProbe.h"
#include "support/ProgramFolder.h"
#include "support/SystemEntries.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::kPlainFileBits;

constexpr TGatherOptions kRunOptions = lfFullPaths | lfRecurse | lfAttachInfo;

// The builder takes plain functions; the tests script them through these.
int g_abortCalls = 0;
// g_abortAnswer gets the call's 1-based number and returns false to abort. g_filterAnswer gets the
// attribute set the caller passed along with the entry.
std::function<bool(int call)> g_abortAnswer;
std::function<bool(std::int32_t attrSet, const TSearchRec& entry)> g_filterAnswer;

bool scriptedAbort() {
    return g_abortAnswer(++g_abortCalls);
}
bool scriptedFilter(std::int32_t attrSet, const TSearchRec& entry) {
    return g_filterAnswer(attrSet, entry);
}
bool filesOnly(std::int32_t, const TSearchRec& entry) {
    return (entry.EntryAttributes & faDirectory) == 0;
}

// Texts in list order, duplicates kept, for tests where order or count matters.
std::vector<std::string> texts(const TStringList& list) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.emplace_back(list.Strings(i));
    return result;
}

std::set<std::string> textSet(const TStringList& list) {
    const std::vector<std::string> all = texts(list);
    return {all.begin(), all.end()};
}

// Entries the walk's searches deliver below a folder, "." and ".." included.
int walkEntries(const fs::path& folder) {
    int count = 2;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        ++count;
        // Links to folders are counted but not entered, as the walk treats them.
        if (entry.is_directory() && !entry.is_symlink())
            count += walkEntries(entry.path());
    }
    return count;
}

// A fresh folder holding a small tree, with hid a hidden file:
//   f1.txt hid a\fa.txt a\a1\fa1.txt a\a2\fa2.txt b\fb.txt b\b1\fb1.txt
class GatherFileListTest : public ::testing::Test {
protected:
    GatherFileListTest() {
        for (const char* folder : {"a", "a/a1", "a/a2", "b", "b/b1"})
            fs::create_directory(root() / folder);
        for (const char* file :
             {"f1.txt", "a/fa.txt", "a/a1/fa1.txt", "a/a2/fa2.txt", "b/fb.txt", "b/b1/fb1.txt"})
            test::WriteFile(root() / file, "abc");
        // MakeFileWithAttributes returns the name it used, and the tests use that instead of
        // "hid". Content is appended so every file holds 3 bytes, as the record test expects.
        m_hid = test::MakeFileWithAttributes(root(), "hid", faHidden);
        test::AppendToFile(root() / m_hid, "abc");
        m_allFiles = {
            at("f1.txt"),         at(m_hid),       at("a\\fa.txt"),     at("a\\a1\\fa1.txt"),
            at("a\\a2\\fa2.txt"), at("b\\fb.txt"), at("b\\b1\\fb1.txt")};
        g_abortCalls = 0;
        g_abortAnswer = [](int) { return true; };
        g_filterAnswer = [](std::int32_t, const TSearchRec&) { return true; };
    }
    // Tests that change the current folder get it back here, before m_root's destructor removes
    // the temporary folder.
    ~GatherFileListTest() override { fs::current_path(m_previousFolder); }

    const fs::path& root() const { return m_root.path(); }
    // The program's path of an entry below the folder.
    std::string at(std::string_view below) const { return m_folder.text() + std::string(below); }

    std::string m_hid;
    std::set<std::string> m_allFiles;

private:
    test::TempDir m_root;
    test::ProgramFolder m_folder{m_root.path()};
    // Captured at construction, before any test changes it.
    fs::path m_previousFolder = fs::current_path();
};

TEST_F(GatherFileListTest, ListsRootFirstThenLevelByLevel) {
    TStringList list;
    // scriptedAbort counts the calls that the last check compares: two searches times 24 walk
    // entries, so 48 for this tree.
    ASSERT_TRUE(GatherFileList(at("*"), 63, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                               filesOnly, scriptedAbort));
    EXPECT_EQ(textSet(list), m_allFiles);

    // The folders in the order their entries were listed, each once.
    std::vector<std::string> folders;
    for (const std::string& path : texts(list)) {
        // Files are grouped by their folder part. A folder seen again after another one would mean
        // its entries were split, and the assertion rejects that.
        const std::string folder = PathDirPart(path);
        if (folders.empty() || folders.back() != folder) {
            ASSERT_EQ(std::count(folders.begin(), folders.end(), folder), 0) << folder;
            folders.push_back(folder);
        }
    }
    ASSERT_EQ(folders.size(), 6u);
    EXPECT_EQ(folders[0], at(""));
    // a and b may come in either order, and their subfolders follow in the same order: a1 and a2
    // then b1, or b1 then a1 and a2.
    const bool aFirst = folders[1] == at("a\\");
    const std::vector<std::string> aBelow{folders.begin() + (aFirst ? 3 : 4),
                                          folders.begin() + (aFirst ? 5 : 6)};
    EXPECT_EQ(std::set<std::string>(folders.begin() + 1, folders.begin() + 3),
              (std::set<std::string>{at("a\\"), at("b\\")}));
    EXPECT_EQ(std::set<std::string>(aBelow.begin(), aBelow.end()),
              (std::set<std::string>{at("a\\a1\\"), at("a\\a2\\")}));
    EXPECT_EQ(folders[aFirst ? 5 : 3], at("b\\b1\\"));

    // Every folder was searched twice, with "*.*" and with "*", and the abort
    // function asked for every entry either search delivered.
    EXPECT_EQ(g_abortCalls, 2 * walkEntries(root()));
}

TEST_F(GatherFileListTest, MatchModesSelectByTheWholeAttributeWord) {
    const fs::path modes = root() / "modes";
    fs::create_directory(modes);
    fs::create_directory(modes / "d");
    const std::string p = test::MakeFileWithAttributes(modes, "p", 0);
    const std::string ro = test::MakeFileWithAttributes(modes, "ro", faReadOnly);
    const std::string h = test::MakeFileWithAttributes(modes, "h", faHidden);
    const std::string hro = test::MakeFileWithAttributes(modes, "hro", faHidden | faReadOnly);
    const std::string s = test::MakeFileWithAttributes(modes, "s", faSysFile);
    const std::string ros = test::MakeFileWithAttributes(modes, "ros", faSysFile | faReadOnly);

    // -1 marks a filter that was never called. It must end up as 42, the set passed in the
    // mmCustom cases.
    std::int32_t filterSawAttrSet = -1;
    g_filterAnswer = [&](std::int32_t attrSet, const TSearchRec& entry) {
        filterSawAttrSet = attrSet;
        // Accepts the files whose names contain 'o'.
        return entry.EntryName.find('o') != std::string::npos;
    };
    using enum TAttrMatchMode;
    // Added to the file cases because mmExact and mmOnlyOf look at the whole attribute word, and a
    // plain file's word carries these bits.
    const std::uint32_t plain = kPlainFileBits;
    const std::set<std::string> every{".", "..", p, ro, h, hro, "d", s, ros};
    const struct {
        TAttrMatchMode mode;
        std::uint32_t attrSet;
        TFileMatchFunc filter;
        std::set<std::string> names;
    } cases[] = {
        {mmAny, 0, nullptr, every},
        {mmExact, faReadOnly | plain, nullptr, {ro}},
        {mmExact, faSysFile | plain, nullptr, {s}},
        {mmExact, faReadOnly | faHidden | plain, nullptr, {hro}},
        {mmExact, faDirectory, nullptr, {".", "..", "d"}},
        {mmAllOf, faHidden, nullptr, {h, hro}},
        {mmAllOf, faReadOnly | faSysFile, nullptr, {ros}},
        {mmAllOf, 0, nullptr, every},
        {mmOnlyOf, faReadOnly | plain, nullptr, {p, ro}},
        {mmOnlyOf, faReadOnly | faSysFile | plain, nullptr, {p, ro, s, ros}},
        {mmCustom, 42, nullptr, {}},
        {mmCustom, 42, scriptedFilter, {ro, hro, ros}},
        {static_cast<TAttrMatchMode>(5), 0, scriptedFilter, {}},
    };
    // mmExact with faReadOnly|plain takes ro but not hro. mmAllOf with 0 takes everything.
    // mmOnlyOf takes entries whose bits all lie within the set, so p and ro but not h. mmCustom
    // without a filter, and the out-of-range mode 5 even with one, take nothing.
    for (const auto& c : cases) {
        TStringList list;
        EXPECT_TRUE(GatherFileList(at("modes\\*"), static_cast<std::int32_t>(c.attrSet), list,
                                   c.mode, 0, "", c.filter, nullptr));
        EXPECT_EQ(textSet(list), c.names)
            << "mode " << static_cast<int>(c.mode) << " attrSet " << c.attrSet;
    }
    EXPECT_EQ(filterSawAttrSet, 42);
}

TEST_F(GatherFileListTest, AnyModeTakesFoldersDotAndDotDotAndTheWalkStillEnds) {
    TStringList list;
    ASSERT_TRUE(GatherFileList(at("*"), 0, list, TAttrMatchMode::mmAny, lfFullPaths | lfRecurse, "",
                               nullptr, nullptr));
    const std::set<std::string> listed = textSet(list);
    for (const std::string& folder : {at(""), at("a\\"), at("b\\"), at("a\\a1\\")}) {
        EXPECT_TRUE(listed.contains(folder + ".")) << folder;
        EXPECT_TRUE(listed.contains(folder + "..")) << folder;
    }
    EXPECT_TRUE(listed.contains(at("a\\a1")));
    // 7 files, the 5 folders a, b, a1, a2 and b1, and "." and ".." in each of the 6 folders
    // walked: 24 texts, with no endless descent through "..".
    EXPECT_EQ(list.Count(), m_allFiles.size() + 5 + 2 * 6);
}

TEST_F(GatherFileListTest, OptionsOnAndOff) {
    test::WriteFile(root() / "a/same.txt", "");
    test::WriteFile(root() / "b/same.txt", "");
    using enum TAttrMatchMode;

    TStringList bare;
    // Without lfFullPaths, both matches are listed by bare name, and the duplicate text is kept.
    GatherFileList(at("same.txt"), 63, bare, mmCustom, lfRecurse, "", filesOnly, nullptr);
    EXPECT_EQ(texts(bare), (std::vector<std::string>{"same.txt", "same.txt"}));

    TStringList flat;
    // Without lfRecurse, only the root's files are listed; without lfAttachInfo, no records are
    // attached.
    GatherFileList(at("*"), 63, flat, mmCustom, lfFullPaths, "", filesOnly, nullptr);
    EXPECT_EQ(textSet(flat), (std::set<std::string>{at("f1.txt"), at(m_hid)}));
    EXPECT_EQ(flat.Objects(0), nullptr);
    EXPECT_EQ(flat.Objects(1), nullptr);

    TStringList masked;
    GatherFileList(at("*"), 63, masked, mmCustom, lfFullPaths | lfRecurse | lfMaskedFolders,
                   "*\\a?\\", filesOnly, nullptr);
    EXPECT_EQ(textSet(masked), (std::set<std::string>{at("a\\a1\\fa1.txt"), at("a\\a2\\fa2.txt")}));

    TStringList caseDiffers;
    // The folder mask is matched case-sensitively, so "*\A1\" fits no folder.
    GatherFileList(at("*"), 63, caseDiffers, mmCustom, lfFullPaths | lfRecurse | lfMaskedFolders,
                   "*\\A1\\", filesOnly, nullptr);
    EXPECT_EQ(caseDiffers.Count(), 0u);

    TStringList unknownBits;
    // The extra bits 0xF0 change nothing: the result equals a plain kRunOptions run.
    GatherFileList(at("f*"), 63, unknownBits, mmCustom, kRunOptions | 0xF0, "", filesOnly, nullptr);
    EXPECT_EQ(textSet(unknownBits),
              (std::set<std::string>{at("f1.txt"), at("a\\a1\\fa1.txt"), at("a\\a2\\fa2.txt"),
                                     at("a\\fa.txt"), at("b\\b1\\fb1.txt"), at("b\\fb.txt")}));
}

TEST_F(GatherFileListTest, AttachedRecordCarriesSizeTimeAndAttributes) {
    test::WriteFile(root() / "b/b1/fb1.txt", "12345678");
    // The tick count ends in 9,999,999, so a time cut to whole seconds or any coarser unit would
    // fail the comparison.
    const FileTime written =
        FileTime::FromInt64((1'500'000'000LL + 11'644'473'600LL) * 10'000'000 + 9'999'999);
    test::SetLastWriteTime(root() / "b/b1/fb1.txt", written);
    // Owner-read only is what makes the attribute word faReadOnly plus the plain-file bits.
    fs::permissions(root() / "b/b1/fb1.txt", fs::perms::owner_read);

    TStringList list;
    GatherFileList(at("*"), 63, list, TAttrMatchMode::mmCustom, kRunOptions, "", filesOnly,
                   nullptr);
    ASSERT_EQ(list.Count(), m_allFiles.size());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TCustomSearchRecObj* record = list.Objects(i);
        ASSERT_NE(record, nullptr) << list.Strings(i);
        if (list.Strings(i) == at("b\\b1\\fb1.txt")) {
            EXPECT_EQ(record->ListedSize, 8);
            EXPECT_EQ(record->ListedLastWrite, written);
            EXPECT_EQ(record->ListedAttributes, faReadOnly | kPlainFileBits);
        } else {
            EXPECT_EQ(record->ListedSize, 3);
        }
    }
}

TEST_F(GatherFileListTest, FolderMaskStarListsEveryFolderAndBlankIsAnError) {
    fs::current_path(root());
    TStringList all;
    // With a relative path mask, a folder mask of "*" lists every file, relative to the current
    // folder.
    EXPECT_TRUE(GatherFileList("*", 63, all, TAttrMatchMode::mmCustom,
                               lfFullPaths | lfRecurse | lfMaskedFolders, "*", filesOnly, nullptr));
    EXPECT_EQ(all.Count(), m_allFiles.size());
    EXPECT_TRUE(textSet(all).contains("f1.txt"));

    TStringList blank;
    // A text added beforehand must survive the failing call untouched.
    blank.Add("kept");
    try {
        // lfMaskedFolders with an empty folder mask throws Exception. Before it does, the abort
        // callback is asked exactly walkEntries times, 24 here.
        GatherFileList(at("*"), 63, blank, TAttrMatchMode::mmAny, lfRecurse | lfMaskedFolders, "",
                       nullptr, scriptedAbort);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Search string cannot be blank");
    }
    EXPECT_EQ(texts(blank), std::vector<std::string>{"kept"});
    EXPECT_EQ(g_abortCalls, walkEntries(root()));
}

TEST_F(GatherFileListTest, AbortEndsOnlyTheStepInProgress) {
    const int walkCalls = walkEntries(root());
    // For this tree walkCalls is 24, and rootCalls counts the root's "." and ".." plus its four
    // entries.
    const int rootCalls = 2 + 4;
    const std::set<std::string> rootFiles{at("f1.txt"), at(m_hid)};
    std::set<std::string> belowRoot = m_allFiles;
    for (const std::string& file : rootFiles)
        belowRoot.erase(file);
    const struct {
        const char* what;
        std::function<bool(int)> answer;
        std::set<std::string> listed;
        int calls;
    } cases[] = {
        {"always, from the walk's first entry", [](int) { return false; }, {}, 2},
        // Once aborted, each folder is searched only after a further answer
        // to go on: one call more per folder listed after the abort.
        {"once, at the walk's first entry", [](int call) { return call != 1; }, rootFiles,
         1 + 1 + rootCalls},
        {"once, at the root's first listed entry",
         [walkCalls](int call) { return call != walkCalls + 1; }, belowRoot,
         walkCalls + 1 + walkCalls - rootCalls + 5 /* folders after the root */},
        {"always, from the root's first listed entry",
         [walkCalls](int call) { return call <= walkCalls; },
         {},
         walkCalls + 6 /* folders */},
    };
    // With 24 walk calls the totals are 2, 8, 48 and 30. An abort during the walk still lists the
    // root's files. A single abort at the root's first listed entry drops the root's files but
    // lists every folder after it.
    for (const auto& c : cases) {
        g_abortCalls = 0;
        g_abortAnswer = c.answer;
        TStringList list;
        // kept must stay first: the listing appends and never clears the list, even when aborted.
        list.Add("kept");
        EXPECT_FALSE(GatherFileList(at("*"), 63, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                                    filesOnly, scriptedAbort))
            << c.what;
        std::set<std::string> expected = c.listed;
        expected.insert("kept");
        EXPECT_EQ(textSet(list), expected) << c.what;
        EXPECT_EQ(list.Strings(0), "kept") << c.what;
        EXPECT_EQ(g_abortCalls, c.calls) << c.what;
    }
}

TEST_F(GatherFileListTest, LinkToAnAncestorIsListedButNotWalked) {
    // Two links to ancestors, one to a and one to the root; either would loop if it were followed.
    const test::FolderLink up(root() / "a/a1/up", root() / "a");
    const test::FolderLink top(root() / "b/top", root());
    TStringList list;
    ASSERT_TRUE(
        GatherFileList(at("*"), 0, list, TAttrMatchMode::mmAny, kRunOptions, "", nullptr, nullptr));
    std::size_t links = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const std::string text = list.Strings(i);
        EXPECT_FALSE(text.starts_with(at("a\\a1\\up\\")) || text.starts_with(at("b\\top\\")))
            << text;
        if (text == at("a\\a1\\up") || text == at("b\\top")) {
            ++links;
            // A link is listed with its own attribute word, not its target folder's.
            EXPECT_EQ(list.Objects(i)->ListedAttributes, test::kFolderLinkBits);
        }
    }
    EXPECT_EQ(links, 2u);
}

TEST_F(GatherFileListTest, PathMaskWithoutFolderOrWithOnlyADriveIsRelative) {
    fs::current_path(root());
    const struct {
        std::string pathMask;
        std::set<std::string> listed;
    } cases[] = {
        {"*",
         {"f1.txt", m_hid, "a\\fa.txt", "a\\a1\\fa1.txt", "a\\a2\\fa2.txt", "b\\fb.txt",
          "b\\b1\\fb1.txt"}},
        {"C:f*",
         {"C:f1.txt", "C:a\\fa.txt", "C:a\\a1\\fa1.txt", "C:a\\a2\\fa2.txt", "C:b\\fb.txt",
          "C:b\\b1\\fb1.txt"}},
        {"", {}},
        {at(""), {}},
    };
    // The texts keep the mask's own prefix: none for "*", and "C:" for "C:f*". An empty mask, or a
    // folder path with no name part, lists nothing yet still returns true.
    for (const auto& c : cases) {
        TStringList list;
        EXPECT_TRUE(GatherFileList(c.pathMask, 63, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                                   filesOnly, nullptr));
        EXPECT_EQ(textSet(list), c.listed) << c.pathMask;
    }
}

TEST_F(GatherFileListTest, FolderThatCannotBeSearchedAddsNothingAndStaysTrue) {
    // A missing folder, a file used as a folder, and a name cut by an embedded NUL. The last
    // string is built with its length so the NUL is kept.
    const std::string pathMasks[] = {at("missing\\*"), at("f1.txt\\*"),
                                     at(std::string("a\0\\*", 4))};
    for (const std::string& pathMask : pathMasks) {
        TStringList list;
        EXPECT_TRUE(GatherFileList(pathMask, 63, list, TAttrMatchMode::mmAny, kRunOptions, "",
                                   nullptr, scriptedAbort))
            << pathMask;
        EXPECT_EQ(list.Count(), 0u) << pathMask;
    }
}

TEST_F(GatherFileListTest, FolderDeletedDuringTheWalkOrTheListingAddsNothing) {
    // The first abort call, during the walk, deletes a and its subfolders. The filter deletes b\b1
    // when the root's f1.txt is listed, before b1's turn. Neither removed folder adds anything,
    // and the call still returns true.
    g_abortAnswer = [this](int call) {
        if (call == 1)
            fs::remove_all(root() / "a");
        return true;
    };
    g_filterAnswer = [this](std::int32_t, const TSearchRec& entry) {
        if (entry.EntryName == "f1.txt")
            fs::remove_all(root() / "b/b1");
        return !(entry.EntryAttributes & faDirectory);
    };
    TStringList list;
    EXPECT_TRUE(GatherFileList(at("*"), 63, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                               scriptedFilter, scriptedAbort));
    EXPECT_EQ(textSet(list), (std::set<std::string>{at("f1.txt"), at(m_hid), at("b\\fb.txt")}));
}

TEST_F(GatherFileListTest, ErrorsPassThroughWithTheSearchClosedAndEntriesKept) {
    // The system may keep handles of its own from the first search on (Wine
    // does); they are not the listing's.
    TStringList warmUp;
    GatherFileList(at("*"), 63, warmUp, TAttrMatchMode::mmAny, 0, "", nullptr, nullptr);
    const std::size_t descriptorsBefore = test::OpenDescriptorCount();
    int filtered = 0;
    // The third filter call throws. The two entries accepted before it stay in the list, the
    // second with its record.
    g_filterAnswer = [&filtered](std::int32_t, const TSearchRec&) {
        if (++filtered == 3)
            throw std::runtime_error("filter failed");
        return true;
    };
    TStringList list;
    EXPECT_THROW(GatherFileList(at("*"), 63, list, TAttrMatchMode::mmCustom, kRunOptions, "",
                                scriptedFilter, scriptedAbort),
                 std::runtime_error);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_NE(list.Objects(1), nullptr);
    // Back to the count after the warm-up, so the search that was open when the filter threw has
    // been closed.
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);

    g_abortAnswer = [](int call) -> bool {
        // The fourth abort call falls inside the walk, before any entry is listed, so the list
        // stays empty.
        if (call == 4)
            throw std::runtime_error("abort failed");
        return true;
    };
    g_abortCalls = 0;
    TStringList walking;
    EXPECT_THROW(GatherFileList(at("*"), 63, walking, TAttrMatchMode::mmAny, kRunOptions, "",
                                nullptr, scriptedAbort),
                 std::runtime_error);
    EXPECT_EQ(walking.Count(), 0u);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);
}

} // namespace
} // namespace tavelin
