// The real program started unattended, as a scheduler starts it, in a root
// folder of its own on a real btrfs: what it leaves, its exit status and its
// standard error, which is what the scheduler reports.
#include "RunTestFiles.h"
#include "platform/WriterLock.h"
#include "platform/posix/DriveMapping.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/ConfinedStart.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/FileWriting.h"
#include "support/RunCollectingOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

constexpr char kPreviousLog[] = "the previous run's log\r\n";
constexpr char kLogPath[] = "C:\\opt\\tavelin\\Tavelin.log";

// A small memory file system mounted at the folder while the object lives,
// filled to the last byte, where a test asks, once the files that must be
// there are in it: room for the program (larger built with the sanitizers)
// and its previous log.
class FullFolder {
public:
    explicit FullFolder(const fs::path& folder) : m_folder(folder) {
        fs::create_directories(folder);
        const std::uintmax_t size = fs::file_size(TAVELIN_EXECUTABLE) + (4u << 20);
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0,
                          ("size=" + std::to_string(size)).c_str()) == 0;
    }
    ~FullFolder() {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool mounted() const { return m_mounted; }

    // Writes a filler until the system says the space is gone.
    void Fill() const {
        const int fd = open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(64 * 1024, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        const int lastError = errno;
        close(fd);
        ASSERT_EQ(lastError, ENOSPC);
    }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

// A case: what is done to the program's folder before the start, what the
// program must end with, and whether it must have run.
struct UnattendedCase {
    const char* name;
    std::function<void(const fs::path& root, std::vector<std::shared_ptr<void>>& held)> before;
    int exitCode;
    std::string standardError;
    bool runs;
    // The log the run must leave; unless given, a complete log after a run
    // that succeeds, and the previous one after a failure.
    const char* log = nullptr;
};

class UnattendedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }
    void SetUp() override { TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot); }
    void TearDown() override { SetDriveRoot("/"); }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;
};

std::unique_ptr<test::BtrfsMount> UnattendedRun::s_btrfs;
std::string UnattendedRun::s_whyNot;

// The program in the folder, which also holds the log of a run before.
void PutTheProgram(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(TAVELIN_EXECUTABLE, folder / "Tavelin");
    test::WriteFile(folder / "Tavelin.log", kPreviousLog);
}

std::string LockName(const fs::path& folder) {
    struct stat status {};
    EXPECT_EQ(stat(folder.c_str(), &status), 0);
    return "tavelin-log/" + std::to_string(status.st_dev) + "/" + std::to_string(status.st_ino) +
           "/Tavelin.log";
}

TEST_F(UnattendedRun, ExitsWithFailureAndSaysWhyOnlyWhenItFails) {
    const std::string saveFailed = std::string("Tavelin: ERROR SAVING LOG FILE ") + kLogPath + ": ";
    const std::vector<UnattendedCase> cases = {
        {"a run that succeeds",
         [](const fs::path& root, auto&) { PutTheProgram(root / "opt/tavelin"); }, 0, "", true},
        {"the program's folder immutable",
         [](const fs::path& root, auto&) {
             PutTheProgram(root / "opt/tavelin");
             std::string output;
             ASSERT_EQ(test::RunCollectingOutput({"chattr", "+i", (root / "opt/tavelin").string()},
                                                 output),
                       0)
                 << output;
         },
         1, saveFailed + "Operation not permitted\n", true},
        {"the disk full",
         [](const fs::path& root, auto& held) {
             auto full = std::make_shared<FullFolder>(root / "opt/tavelin");
             ASSERT_TRUE(full->mounted());
             held.push_back(full);
             PutTheProgram(root / "opt/tavelin");
             full->Fill();
         },
         1, saveFailed + "No space left on device\n", true},
        {"another run writing the log",
         [](const fs::path& root, auto& held) {
             PutTheProgram(root / "opt/tavelin");
             SetDriveRoot(root);
             auto otherRun = std::make_shared<WriterLock>(kLogPath);
             ASSERT_FALSE(otherRun->HeldElsewhere());
             held.push_back(otherRun);
         },
         1, std::string("Tavelin: another run is writing ") + kLogPath + "\n", false},
        // The attacker takes the lock's name first: no run of root's is kept
        // from starting by it.
        {"another user holding the lock's name",
         [](const fs::path& root, auto& held) {
             PutTheProgram(root / "opt/tavelin");
             held.push_back(std::make_shared<test::AttackLoop>(
                 std::vector<std::string>{"hold-name", LockName(root / "opt/tavelin")}));
         },
         0, "", true},
        // Its folder is mounted over by a file system that compresses nothing.
        {"the files on a file system that cannot compress",
         [](const fs::path& root, auto& held) {
             auto memory = std::make_shared<FullFolder>(root);
             ASSERT_TRUE(memory->mounted());
             held.push_back(memory);
             PutTheProgram(root / "opt/tavelin");
         },
         1, "Tavelin: cannot compress files on the volume of C:\\*\n", false,
         "The volume of this path cannot compress files.  Please choose a folder on a btrfs "
         "file system. - C:\\*\r\n"},
    };

    int index = 0;
    for (const UnattendedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = s_btrfs->path() / ("root" + std::to_string(index++));
        const fs::path old = root / "data" / "old.txt";
        fs::create_directories(old.parent_path());
        test::WriteFile(old, test::CompressibleText(200'000));
        test::SetAgeInDays(old, 100);
        std::vector<std::shared_ptr<void>> held;
        ASSERT_NO_FATAL_FAILURE(c.before(root, held));

        const test::ConfinedEnd end =
            test::StartConfined(root, "/opt/tavelin/Tavelin", {"/autorun"});

        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == c.exitCode)
            << end.status << ": " << end.standardError;
        EXPECT_EQ(end.standardError, c.standardError);
        const std::string log = test::ReadBytes(root / "opt/tavelin/Tavelin.log");
        if (c.log) {
            EXPECT_EQ(log, c.log);
        } else if (c.exitCode == 0) {
            EXPECT_NE(log.find("Done.  Log file saved to Tavelin.log."), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, kPreviousLog);
        }
        held.clear();
        EXPECT_EQ(test::HasEncodedExtents(old), c.runs);
        std::string output;
        test::RunCollectingOutput({"chattr", "-i", (root / "opt/tavelin").string()}, output);
    }
}

} // namespace
} // namespace tavelin
