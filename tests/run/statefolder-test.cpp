// Where a run keeps the records of the write permission it gives read-only
// files, with users' folders prepared by a real unprivileged process: root's
// go to its own folder, never below a HOME; a user's below its own state
// folder, made without following links; a folder refused leaves the file
// alone with a line that says why.
#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/ProgramErrors.h"
#include "platform/SystemError.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StateFolder.h"
#include "run/RunControl.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/ChildProcess.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/FileWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user of a run that is not root's: no one else on the machine.
constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr int kJournalNotWhereExpected = 1;
constexpr int kChildFailed = 3;

mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// Whether the folder holds a journal of the process with this id: root's
// state folder is shared with the other tests that run as root beside this.
bool HoldsJournal(const fs::path& folder, pid_t process) {
    const std::string ownName = "readonly-" + std::to_string(process) + "-";
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing))
        if (entry.path().extension() == ".journal" &&
            entry.path().filename().string().starts_with(ownName))
            return true;
    return false;
}

void Attack(const std::vector<std::string>& command) {
    EXPECT_EQ(test::AttackOnce(command), "");
}

// The folders of one case: a home and a scratch folder of the test's, and
// the tree of one old read-only file, on btrfs, that the run goes over.
struct Scene {
    explicit Scene(const fs::path& treeRoot) : root(treeRoot) {
        fs::create_directories(root / "tree");
        fs::create_directories(rootsFolder.parent_path());
        test::WriteFile(file, test::CompressibleText(100'000));
        chmod(file.c_str(), 0444);
        test::SetAgeInDays(file, 100);
        test::LetAttackerReach(home);
    }

    // The run's files and folders become the user's.
    void GiveToUser() const {
        for (const fs::path& entry : {root, root / "tree", file})
            EXPECT_EQ(lchown(entry.c_str(), kUser, kUserGroup), 0) << entry;
        test::LetAttackerReach(root / "tree");
    }

    test::TempDir scratch;
    const fs::path home = scratch.path() / "home";
    const fs::path rootsFolder = scratch.path() / "roots" / "tavelin";
    const fs::path root;
    const fs::path file = root / "tree" / "file";
    // The process that made the run.
    pid_t runner = 0;
};

struct Case {
    const char* name;
    bool asUser;
    // Prepares the scene; returns the environment of the run, NAME=value or
    // NAME alone for a name unset.
    std::function<std::vector<std::string>(Scene&)> prepare;
    // Where the record must be while the file is writable; empty when the
    // file must be left alone.
    std::function<fs::path(const Scene&)> journalFolder;
    // What must still be empty after the run.
    std::function<fs::path(const Scene&)> leftEmpty;
};

class StateFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }
    void SetUp() override { TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot); }

    // Runs over the scene's tree in a child, as root or as the user; its exit
    // status tells whether the record was where the case wants it.
    static int RunInChild(const Case& c, Scene& scene,
                          const std::vector<std::string>& environment) {
        const fs::path journalFolder = c.journalFolder ? c.journalFolder(scene) : fs::path();
        const pid_t pid = fork();
        if (pid == 0) {
            int status = kChildFailed;
            try {
                for (const std::string& setting : environment) {
                    const std::size_t equals = setting.find('=');
                    if (equals == std::string::npos)
                        unsetenv(setting.c_str());
                    else
                        setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
                }
                if (c.asUser && (setgroups(0, nullptr) != 0 ||
                                 setresgid(kUserGroup, kUserGroup, kUserGroup) != 0 ||
                                 setresuid(kUser, kUser, kUser) != 0))
                    _exit(kChildFailed);
                SetDriveRoot(scene.root);
                test::RecordingWindow window;
                window.path = "C:\\tree\\*";
                window.doDefrag = false;
                test::FakeRunServices services;
                bool journalSeen = false;
                services.beforeChange = [&] {
                    journalSeen = !journalFolder.empty() && HoldsJournal(journalFolder, getpid());
                };
                RunControl control(window, "C:\\");
                control.bGoClick();
                status = journalSeen == !journalFolder.empty() ? 0 : kJournalNotWhereExpected;
            } catch (...) {
            }
            _exit(status);
        }
        scene.runner = pid;
        test::ChildProcess child(pid);
        const std::optional<int> ended = child.WaitForEnd(60s);
        EXPECT_TRUE(ended);
        return ended && WIFEXITED(*ended) ? WEXITSTATUS(*ended) : kChildFailed;
    }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;
};

std::unique_ptr<test::BtrfsMount> StateFolder::s_btrfs;
std::string StateFolder::s_whyNot;

TEST_F(StateFolder, RecordsStayWhereTheirUserAloneCanChangeThem) {
    const Case cases[] = {
        {"root-home-in-a-users-home-whose-state-is-a-link", false,
         [](Scene& scene) -> std::vector<std::string> {
             fs::create_directories(scene.home);
             fs::create_directories(scene.scratch.path() / "target");
             test::GiveToAttacker(scene.home);
             test::GiveToAttacker(scene.scratch.path() / "target");
             Attack({"folder", (scene.home / ".local").string()});
             Attack({"link", (scene.scratch.path() / "target").string(),
                     (scene.home / ".local" / "state").string()});
             return {"HOME=" + scene.home.string(), "XDG_STATE_HOME",
                     "TAVELIN_STATE_FOLDER=" + scene.rootsFolder.string()};
         },
         [](const Scene& scene) { return scene.rootsFolder; },
         [](const Scene& scene) { return scene.scratch.path() / "target"; }},
        {"root-home-in-a-users-home-without-local", false,
         [](Scene& scene) -> std::vector<std::string> {
             fs::create_directories(scene.home);
             test::GiveToAttacker(scene.home);
             return {"HOME=" + scene.home.string(), "XDG_STATE_HOME",
                     "TAVELIN_STATE_FOLDER=" + scene.rootsFolder.string()};
         },
         [](const Scene& scene) { return scene.rootsFolder; },
         [](const Scene& scene) { return scene.home; }},
        {"root-with-no-folder-chosen", false,
         [](Scene& scene) -> std::vector<std::string> {
             fs::create_directories(scene.home);
             test::GiveToAttacker(scene.home);
             return {"HOME=" + scene.home.string(), "XDG_STATE_HOME=" + scene.home.string(),
                     "TAVELIN_STATE_FOLDER"};
         },
         [](const Scene&) { return fs::path(posix::kRootStateFolder); },
         [](const Scene& scene) { return scene.home; }},
        {"user-whose-state-home-everyone-can-write-with-tavelin-planted", true,
         [](Scene& scene) -> std::vector<std::string> {
             fs::create_directories(scene.home);
             fs::permissions(scene.home, fs::perms::all);
             Attack({"folder", (scene.home / "tavelin").string()});
             Attack({"mode", (scene.home / "tavelin").string(), "777"});
             scene.GiveToUser();
             return {"XDG_STATE_HOME=" + scene.home.string()};
         },
         nullptr, [](const Scene& scene) { return scene.home / "tavelin"; }},
        {"user-with-no-local-in-its-own-home", true,
         [](Scene& scene) -> std::vector<std::string> {
             fs::create_directories(scene.home);
             EXPECT_EQ(lchown(scene.home.c_str(), kUser, kUserGroup), 0);
             scene.GiveToUser();
             return {"HOME=" + scene.home.string(), "XDG_STATE_HOME"};
         },
         [](const Scene& scene) { return scene.home / ".local" / "state" / "tavelin"; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rootsFolderWasThere = fs::exists(posix::kRootStateFolder);
        Scene scene(s_btrfs->path() / c.name);
        const std::vector<std::string> environment = c.prepare(scene);
        EXPECT_EQ(RunInChild(c, scene, environment), 0);

        const std::string log = test::ReadBytes(scene.root / "Tavelin.log");
        const std::string refused =
            "(0/0) ERROR: " + SystemErrorText(kErrorStateFolderRefused) + " - C:\\tree\\file\r\n";
        if (c.journalFolder)
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(refused), std::string::npos) << log;
        EXPECT_EQ(ModeOf(scene.file), 0444u);
        if (c.journalFolder) {
            const fs::path journalFolder = c.journalFolder(scene);
            EXPECT_FALSE(HoldsJournal(journalFolder, scene.runner));
            struct stat status {};
            EXPECT_EQ(lstat(journalFolder.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, c.asUser ? kUser : 0u);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
        if (c.leftEmpty) {
            EXPECT_TRUE(fs::is_empty(c.leftEmpty(scene)));
        }
        if (!rootsFolderWasThere)
            fs::remove(posix::kRootStateFolder);
    }
}

} // namespace
} // namespace tavelin
