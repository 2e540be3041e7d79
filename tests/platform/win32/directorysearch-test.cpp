/*
 * Tests DirectorySearch against a temporary folder. It covers names outside the ANSI code page
 * coming back as UTF-8, attributes, sizes beyond 32 bits, write times to 100 ns, and folder links.
 * It also covers the system's codes for failed searches and for Next after the end or after Close.
 */
#include "platform/DirectorySearch.h"
#include "platform/FileAttributes.h"
#include "platform/win32/OwnedHandle.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/SystemEntries.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// Each entry the search delivers for pattern, by name.
std::map<std::string, FindData> entriesFound(const std::string& pattern) {
    // Keyed by name, so "." and ".." appear as entries too; the loop ends at the first failing
    // status, which includes the normal end.
    std::map<std::string, FindData> entries;
    DirectorySearch search;
    FindData entry;
    for (SystemStatus found = search.First(pattern, SearchDetail::KindOnly, entry);
         found.Succeeded(); found = search.Next(entry))
        entries.emplace(entry.FileName, entry);
    return entries;
}

class Win32DirectorySearchTest : public ::testing::Test {
protected:
    // Appends the text directly to the folder's text, giving the narrow paths that the search
    // takes.
    std::string at(std::string_view below) const { return m_folder.text() + std::string(below); }

    const test::TempDir m_root;
    const test::ProgramFolder m_folder{m_root.path()};
};

TEST_F(Win32DirectorySearchTest, NamesOutsideTheAnsiCodePageComeBackAsUtf8) {
    const std::wstring wideNames[] = {L"\u65e5\u672c\u8a9e.txt",
                                      L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", L"emoji \U0001F600",
                                      L"caf\u00e9"};
    const std::string names[] = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
                                 "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                                 "emoji \xF0\x9F\x98\x80", "caf\xC3\xA9"};
    // The files are created with wide names; the search must return them as the UTF-8 bytes in
    // names.
    for (const std::wstring& name : wideNames)
        test::WriteFile(m_root.path() / name, "");
    fs::create_directory(m_root.path() / L"\u0444\u043e\u043b\u0434\u0435\u0440");

    const std::map<std::string, FindData> every = entriesFound(at("*"));
    for (const std::string& name : names)
        EXPECT_TRUE(every.contains(name)) << name;
    const std::string folderName = "\xD1\x84\xD0\xBE\xD0\xBB\xD0\xB4\xD0\xB5\xD1\x80";
    ASSERT_TRUE(every.contains(folderName));
    // An empty folder reports exactly faDirectory, with no archive flag.
    EXPECT_EQ(every.at(folderName).FileAttributes, faDirectory);

    // Patterns and folders outside the code page are searched as well.
    EXPECT_EQ(entriesFound(at("*\xCE\xBB*")).size(), 1u);
    EXPECT_TRUE(entriesFound(at(folderName + "\\*")).contains(".."));
}

TEST_F(Win32DirectorySearchTest, EntryCarriesAttributesSizeAndTimeToThe100Nanoseconds) {
    // Five gigabytes, sparse where the file system can, so both halves of the size count.
    const fs::path big = m_root.path() / "big.bin";
    {
        // CREATE_NEW fails if the name already exists; the handle closes at the end of the block,
        // before the write time is set.
        const win32::KernelHandle file(CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << GetLastError();
        LARGE_INTEGER size;
        // 5000000123 exceeds 2^32 = 4294967296, so the high half of the size is nonzero.
        size.QuadPart = 5'000'000'123;
        EXPECT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        EXPECT_TRUE(SetEndOfFile(file.get())) << GetLastError();
    }
    // The last digits are nonzero, so a time rounded to seconds or milliseconds would not compare
    // equal.
    const FileTime written = FileTime::FromInt64(132'000'000'001'234'567);
    test::SetLastWriteTime(big, written);
    test::MakeFileWithAttributes(m_root.path(), "rhs", faReadOnly | faHidden | faSysFile);

    const std::map<std::string, FindData> every = entriesFound(at("*"));
    ASSERT_TRUE(every.contains("big.bin"));
    EXPECT_EQ(every.at("big.bin").FileSize, 5'000'000'123);
    EXPECT_EQ(every.at("big.bin").LastWriteTime, written);
    // A newly written file carries faArchive, which the search reports along with the rest.
    EXPECT_EQ(every.at("big.bin").FileAttributes, faArchive);
    EXPECT_EQ(every.at("rhs").FileAttributes, faReadOnly | faHidden | faSysFile | faArchive);
    EXPECT_EQ(every.at(".").FileAttributes, faDirectory);
    EXPECT_EQ(every.at("..").FileAttributes, faDirectory);
}

TEST_F(Win32DirectorySearchTest, LinkToAFolderIsAFolderAndAReparsePoint) {
    fs::create_directory(m_root.path() / "target");
    const test::FolderLink link(m_root.path() / "link", m_root.path() / "target");
    const std::map<std::string, FindData> every = entriesFound(at("*"));
    ASSERT_TRUE(every.contains("link"));
    // The search describes the link itself, not only its target, so both flags are set.
    EXPECT_EQ(every.at("link").FileAttributes, faDirectory | faReparsePoint);
}

TEST_F(Win32DirectorySearchTest, FailuresGiveTheSystemsCodes) {
    test::WriteFile(m_root.path() / "a.txt", "");
    const struct {
        std::string pattern;
        std::uint32_t code;
    } cases[] = {
        {at("*.none"), ERROR_FILE_NOT_FOUND},
        {at("missing\\*"), ERROR_PATH_NOT_FOUND},
        {at("a.txt") + std::string(1, '\0') + "*", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        DirectorySearch search;
        FindData entry;
        // A pattern with an embedded NUL is refused as a whole with ERROR_INVALID_NAME.
        EXPECT_EQ(search.First(c.pattern, SearchDetail::Full, entry), SystemStatus::Failure(c.code))
            << c.pattern;
        // A failed First leaves nothing open to close.
        EXPECT_FALSE(search.IsOpen()) << c.pattern;
    }

    DirectorySearch search;
    FindData entry;
    ASSERT_TRUE(search.First(at("a.txt"), SearchDetail::Full, entry).Succeeded());
    // A pattern naming one file matches once, so the first Next already reports
    // ERROR_NO_MORE_FILES.
    EXPECT_EQ(search.Next(entry), SystemStatus::Failure(ERROR_NO_MORE_FILES));
    search.Close();
    // After Close, Next must fail rather than reopen the search.
    EXPECT_EQ(search.Next(entry), SystemStatus::Failure(ERROR_INVALID_HANDLE));
}

} // namespace
} // namespace tavelin
