/*
 * Checks IsExistingDirectory, IsExistingFile and SetFileAttributeWord on drive paths. Each test
 * roots drive C: in a fresh temporary folder holding a file, a folder, a FIFO, a link to the file
 * and a link to the folder. The root is put back at / afterwards. The tests check which entries
 * count as a folder or a file, that any bytes, NUL included, are handled, how the read-only
 * attribute maps onto write bits, and that links are never followed.
 */
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;
using namespace std::string_view_literals;

mode_t modeOf(const fs::path& entry) {
    struct stat status {};
    EXPECT_EQ(lstat(entry.c_str(), &status), 0) << entry;
    // lstat reads the entry's own mode, even for a link. The mask keeps the permission, setuid,
    // setgid and sticky bits and drops the file type.
    return status.st_mode & 07777;
}

// Drive C: is rooted in a fresh folder holding a file, a folder, a FIFO and links.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is set before the entries are made; TearDown restores /.
        SetDriveRoot(m_root.path().string());
        fs::create_directory(m_root.path() / "folder");
        WriteFile(m_root.path() / "file.txt", "text");
        ASSERT_EQ(mkfifo((m_root.path() / "fifo").c_str(), 0644), 0);
        fs::create_symlink("file.txt", m_root.path() / "link");
        fs::create_directory_symlink("folder", m_root.path() / "folderlink");
    }
    void TearDown() override { SetDriveRoot("/"); }

    fs::path posix(const char* name) const { return m_root.path() / name; }

    TempDir m_root;
};

TEST_F(FileSystemTest, ExistenceFollowsTheEntrysOwnDirectoryBit) {
    const struct {
        std::string_view path;
        bool directory;
        bool file;
    } cases[] = {
        {"C:\\", true, false},
        {"C:", true, false}, // the current folder
        {"C:\\folder", true, false},
        {"C:\\folder\\", true, false},
        {"C:\\file.txt", false, true},
        {"C:\\fifo", false, true},
        {"C:\\file.txt\\", false, false},
        {"C:\\missing", false, false},
        {"C:\\missing\\deeper", false, false},
        {"", false, false},
        {"D:\\", false, false},
        {"\\\\server\\share", false, false},
        {"C:\\folder\0tail"sv, false, false},
        {"C:\\folderlink", false, true}, // the link itself, never its target
    };
    // Every entry that exists and is not a folder counts as a file, a FIFO included. A trailing
    // backslash after a file names nothing, and links are judged as themselves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsExistingDirectory(c.path), c.directory);
        EXPECT_EQ(IsExistingFile(c.path), c.file);
    }
}

// Whatever the bytes, no entry is both a folder and a file, and a path
// holding a NUL names nothing.
TEST_F(FileSystemTest, ExistenceTestsTakeAnyBytes) {
    // A fixed seed makes failures repeat. Lengths cycle from 0 to 23 random bytes after "C:\".
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string path = "C:\\";
        for (int i = round % 24; i > 0; --i)
            path.push_back(static_cast<char>(byte(random)));
        SCOPED_TRACE(testing::PrintToString(path));
        const bool directory = IsExistingDirectory(path);
        const bool file = IsExistingFile(path);
        EXPECT_FALSE(directory && file);
        if (path.find('\0') != std::string::npos) {
            EXPECT_FALSE(directory || file);
        }
    }
}

// faReadOnly clears all write bits: 0666 becomes 0444. Without it, the owner's write bit is added
// only when nobody can write: 0444 becomes 0644, but 0620 stays. Other attribute bits have no
// effect.
TEST_F(FileSystemTest, ReadOnlyBitMapsToTheWriteBits) {
    const struct {
        mode_t before;
        std::uint32_t attributes;
        mode_t after;
    } cases[] = {
        {0644, faReadOnly, 0444},
        {0666, faReadOnly | faArchive, 0444},
        {0444, 0, 0644},
        {0555, faArchive | faHidden, 0755},
        {0400, 0, 0600},
        {0620, 0, 0620}, // already writable by someone: nothing to add
        {0600, faReadOnly | faCompressed, 0400},
        {0444, faReadOnly, 0444},
    };
    const fs::path file = posix("file.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.before << " with " << std::hex << c.attributes);
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        EXPECT_TRUE(SetFileAttributeWord("C:\\file.txt", c.attributes).Succeeded());
        EXPECT_EQ(modeOf(file), c.after);
    }
}

TEST_F(FileSystemTest, SetFileAttributeWordNeverReachesALinksTarget) {
    ASSERT_EQ(chmod(posix("file.txt").c_str(), 0644), 0);
    // ELOOP from a link shows the entry was not followed, and the target's mode stays 0644.
    EXPECT_EQ(SetFileAttributeWord("C:\\link", faReadOnly), SystemStatus::FromErrno(ELOOP));
    EXPECT_EQ(modeOf(posix("file.txt")), 0644u);

    EXPECT_EQ(SetFileAttributeWord("C:\\missing", faReadOnly), SystemStatus::FromErrno(ENOENT));
}

} // namespace
} // namespace tavelin
