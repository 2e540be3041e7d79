/*
 * Checks the Windows side of IsExistingDirectory, IsExistingFile and SetFileAttributeWord on paths
 * given as UTF-8 program text. The fixture folder's entries are made through wide paths, so each
 * test reaches them through both forms.
 */
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/FileWriting.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder holding a file, a folder and a file whose name lies
// outside every ANSI code page.
class Win32FileSystemTest : public ::testing::Test {
protected:
    Win32FileSystemTest() {
        fs::create_directory(m_root.path() / "folder");
        test::WriteFile(m_root.path() / "file.txt", "text");
        test::WriteFile(m_root.path() / L"\u65e5\u672c \u0395\u03bb \U0001F600.txt", "text");
    }

    // Appends below to the fixture folder's text, which ends in a separator, so at("") is the
    // folder itself.
    std::string at(std::string_view below) const { return m_folder.text() + std::string(below); }

    const test::TempDir m_root;
    const test::ProgramFolder m_folder{m_root.path()};
    // The third file's name as UTF-8, the form the functions under test take. The attribute test
    // below reaches the same file through both this form and the wide one.
    const std::string m_wideName = "\xE6\x97\xA5\xE6\x9C\xAC \xCE\x95\xCE\xBB \xF0\x9F\x98\x80.txt";
};

TEST_F(Win32FileSystemTest, ExistenceFollowsTheDirectoryBit) {
    // A trailing backslash still names the folder, and a path through a missing entry is neither a
    // file nor a folder. A path holding a NUL after an existing folder is also neither, so the
    // whole string is checked, not just the prefix before the NUL.
    const struct {
        std::string path;
        bool directory;
        bool file;
    } cases[] = {
        {at(""), true, false},
        {at("folder"), true, false},
        {at("folder\\"), true, false},
        {at("file.txt"), false, true},
        {at(m_wideName), false, true},
        {at("missing"), false, false},
        {at("missing\\deeper"), false, false},
        {"C:\\", true, false},
        {"C:", true, false}, // the drive's current folder
        {"", false, false},
        {at("folder") + "\0tail"s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsExistingDirectory(c.path), c.directory);
        EXPECT_EQ(IsExistingFile(c.path), c.file);
    }
}

TEST_F(Win32FileSystemTest, AttributeWordIsStoredAsGiven) {
    const fs::path file = m_root.path() / "file.txt";
    // Each word reads back unchanged through GetFileAttributesW, so the fa constants pass through
    // as Windows' own bits. The last word, faArchive alone, leaves the file no longer read-only.
    for (const std::uint32_t word : {faReadOnly | faArchive, faHidden | faSysFile | faArchive,
                                     faReadOnly | faHidden | faSysFile | faArchive, faArchive}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(SetFileAttributeWord(at("file.txt"), word).Succeeded());
        EXPECT_EQ(GetFileAttributesW(file.c_str()), word);
    }
    EXPECT_TRUE(SetFileAttributeWord(at(m_wideName), faHidden | faArchive).Succeeded());
    EXPECT_EQ(
        GetFileAttributesW((m_root.path() / L"\u65e5\u672c \u0395\u03bb \U0001F600.txt").c_str()),
        faHidden | faArchive);

    // A missing file fails with the Windows error code itself, wrapped as a SystemStatus.
    EXPECT_EQ(SetFileAttributeWord(at("missing"), faReadOnly),
              SystemStatus::Failure(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace tavelin
