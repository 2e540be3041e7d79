// A run over read-only files cut short from outside, in a process of its own
// (a child of the test): a request to end stops it as Stop does and it ends
// cleanly; a kill leaves write permission given, and the next start of the
// real program takes it back.
#include "run/RunControl.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/InterruptedRuns.h"
#include "platform/Paths.h"
#include "platform/StopSignals.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/StopSignalDescriptor.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/ChildProcess.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFileCount = 3;
// Larger than 2,048,000 bytes, so the pass refreshes the window before each.
constexpr std::size_t kFileBytes = 2'500'000;
constexpr auto kWaitLimit = 30s;
constexpr int kChildFailed = 3;

// What the child's run does when its first file has been given write
// permission, just before the file is changed.
enum class AtFirstFile {
    // Waits, up to the limit, for a stop signal.
    WaitForStopSignal,
    // Has the file's owner take write permission back at once.
    OwnerTakesWritePermissionBack,
};

mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// The journals of write permission given, in the state folder.
std::vector<fs::path> Journals(const fs::path& stateHome) {
    std::vector<fs::path> found;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(stateHome / "tavelin", missing))
        if (entry.path().extension() == ".journal")
            found.push_back(entry.path());
    return found;
}

bool CatchesTerm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// Waits, up to the limit, until the condition holds; true when it did.
template <typename Condition> bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

class Interruptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }

    void SetUp() override { TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot); }

    // A tree of old read-only files of its own for each run, below a folder
    // that is drive C: for the run; on the suite's btrfs unless another is given.
    void MakeTree(const std::string& name, const fs::path& fileSystem = {}) {
        root = (fileSystem.empty() ? s_btrfs->path() : fileSystem) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name() / name;
        fs::create_directories(root / "tree");
        test::LetAttackerReach(root / "tree");
        files.clear();
        for (int index = 0; index < kFileCount; ++index) {
            const fs::path file = root / "tree" / ("file" + std::to_string(index));
            test::WriteFile(file, test::CompressibleText(kFileBytes));
            ASSERT_EQ(chmod(file.c_str(), 0444), 0);
            test::SetAgeInDays(file, 100);
            test::GiveToAttacker(file);
            files.push_back(file);
        }
    }

    // Starts a run over the tree in a child process that takes stop signals
    // as the program does, and returns once its first file has been given
    // write permission. One file is in flight at a time, so no other file is
    // begun meanwhile. The child's exit status is the number of times the run
    // asked the window to end the program, or kChildFailed.
    test::ChildProcess StartRunInChild(AtFirstFile atFirstFile) {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = fork();
        if (pid == 0)
            RunInChild(atFirstFile, ends[1]);
        close(ends[1]);
        test::ChildProcess child(pid);
        pollfd underWay{ends[0], POLLIN, 0};
        char byte = 0;
        const bool started = poll(&underWay, 1, static_cast<int>(kWaitLimit / 1ms)) == 1 &&
                             read(ends[0], &byte, 1) == 1;
        close(ends[0]);
        EXPECT_TRUE(started) << "the pass did not begin";
        return child;
    }

    // Never returns: a forked copy of the test must not run its destructors.
    [[noreturn]] void RunInChild(AtFirstFile atFirstFile, int underWay) {
        int status = kChildFailed;
        try {
            setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
            setenv("TAVELIN_STATE_FOLDER", (stateHome.path() / "tavelin").c_str(), 1);
            CatchStopSignals();
            SetDriveRoot(root);
            test::RecordingWindow window;
            window.path = "C:\\tree\\*";
            window.doDefrag = false;
            test::FakeRunServices services;
            services.filesInFlight = 1;
            std::atomic<bool> told = false;
            services.beforeChange = [&] {
                if (told)
                    return;
                if (atFirstFile == AtFirstFile::OwnerTakesWritePermissionBack &&
                    !test::AttackOnce({"mode", FileInHand(), "444"}).empty())
                    _exit(kChildFailed);
                told = true;
                const char byte = 1;
                if (write(underWay, &byte, 1) != 1)
                    _exit(kChildFailed);
                if (atFirstFile == AtFirstFile::WaitForStopSignal) {
                    pollfd stop{posix::StopSignalDescriptor(), POLLIN, 0};
                    poll(&stop, 1, static_cast<int>(kWaitLimit / 1ms));
                }
            };
            RunControl control(window, "C:\\");
            control.bGoClick();
            if (told)
                status = window.terminations;
        } catch (...) {
        }
        _exit(status);
    }

    // Starts the real program with the test's state folder and nothing to
    // run: it first takes back what killed runs left changed. Once it is
    // idle and waiting, a request to end must end it normally.
    void StartTheProgramThenEndIt(const std::function<bool()>& repaired) {
        test::ChildProcess program =
            test::StartProgram(TAVELIN_EXECUTABLE, {},
                               {"XDG_STATE_HOME=" + stateHome.path().string(),
                                "TAVELIN_STATE_FOLDER=" + (stateHome.path() / "tavelin").string(),
                                "QT_QPA_PLATFORM=offscreen"});
        EXPECT_TRUE(WaitUntil(repaired));
        ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(program.Pid()); }));
        program.Signal(SIGTERM);
        const std::optional<int> ended = program.WaitForEnd(kWaitLimit);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    }

    // The next start of the program, in a child: the repair at start-up, then
    // a run over the tree, whose log tells what the repair did.
    void StartTheProgramAndRunInChild() {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = kChildFailed;
            try {
                setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
                setenv("TAVELIN_STATE_FOLDER", (stateHome.path() / "tavelin").c_str(), 1);
                SetDriveRoot(root);
                RepairInterruptedRuns();
                test::RecordingWindow window;
                window.path = "C:\\tree\\*";
                window.doDefrag = false;
                test::FakeRunServices services;
                RunControl control(window, "C:\\");
                control.bGoClick();
                status = 0;
            } catch (...) {
            }
            _exit(status);
        }
        test::ChildProcess child(pid);
        const std::optional<int> ended = child.WaitForEnd(kWaitLimit);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    }

    // The file whose step the pass is in: the one that can be written now.
    fs::path FileInHand() {
        for (const fs::path& file : files)
            if (ModeOf(file) != 0444)
                return file;
        return {};
    }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;

    test::TempDir stateHome;
    fs::path root;
    std::vector<fs::path> files;
};

std::unique_ptr<test::BtrfsMount> Interruptions::s_btrfs;
std::string Interruptions::s_whyNot;

// The signals sent, in this order, to a run that must stop as Stop does.
struct RequestToEnd {
    const char* name;
    std::vector<int> signals;
};

const RequestToEnd kRequestsToEnd[] = {
    {"TERM", {SIGTERM}},
    {"INT", {SIGINT}},
    {"HUP", {SIGHUP}},
    {"QUIT", {SIGQUIT}},
    {"USR1", {SIGUSR1}},
    {"USR2", {SIGUSR2}},
    {"ALRM", {SIGALRM}},
    {"VTALRM", {SIGVTALRM}},
    {"PROF", {SIGPROF}},
    {"XCPU, a processor time limit", {SIGXCPU}},
    {"XFSZ, a file size limit", {SIGXFSZ}},
    {"POLL", {SIGPOLL}},
    {"PWR", {SIGPWR}},
    {"a real-time signal", {SIGRTMIN + 1}},
    // Ignored: the run goes on until the request that follows.
    {"PIPE, then TERM", {SIGPIPE, SIGTERM}},
};

TEST_F(Interruptions, RequestToEndStopsThePassAsStopDoesAndTheModesStayAsTheyWere) {
    for (const RequestToEnd& request : kRequestsToEnd) {
        SCOPED_TRACE(request.name);
        ASSERT_NO_FATAL_FAILURE(MakeTree(request.name));
        test::ChildProcess child = StartRunInChild(AtFirstFile::WaitForStopSignal);
        const fs::path inHand = FileInHand();
        ASSERT_FALSE(inHand.empty());
        EXPECT_EQ(ModeOf(inHand), 0644u);
        EXPECT_EQ(Journals(stateHome.path()).size(), 1u);

        for (const int signal : request.signals)
            child.Signal(signal);
        const std::optional<int> status = child.WaitForEnd(kWaitLimit);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;

        // The file in hand finished its step; no other file was begun.
        const std::string log = test::ReadBytes(root / "Tavelin.log");
        EXPECT_NE(log.find("(0/2) Compressing... - C:\\tree\\" + inHand.filename().string() +
                           "\r\nCancelled...\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("(1/2)"), std::string::npos) << log;
        EXPECT_TRUE(test::HasEncodedExtents(inHand));
        for (const fs::path& file : files)
            EXPECT_EQ(ModeOf(file), 0444u) << file;
        EXPECT_TRUE(Journals(stateHome.path()).empty());
    }
}

TEST_F(Interruptions, KillLeavesWritePermissionThatTheNextStartTakesBack) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("kill"));
    test::ChildProcess child = StartRunInChild(AtFirstFile::WaitForStopSignal);
    const fs::path inHand = FileInHand();
    ASSERT_FALSE(inHand.empty());
    child.Signal(SIGKILL);
    const std::optional<int> killed = child.WaitForEnd(kWaitLimit);
    ASSERT_TRUE(killed);
    ASSERT_TRUE(WIFSIGNALED(*killed));
    ASSERT_EQ(ModeOf(inHand), 0644u);
    ASSERT_EQ(Journals(stateHome.path()).size(), 1u);

    StartTheProgramThenEndIt(
        [&] { return Journals(stateHome.path()).empty() && ModeOf(inHand) == 0444; });
    for (const fs::path& file : files)
        EXPECT_EQ(ModeOf(file), 0444u) << file;
}

// btrfs hands out device numbers at mount time: after a restart, with another
// btrfs mounted first, the file system's number is not what the record saw.
// A start while the file system is not mounted keeps the record for later.
TEST_F(Interruptions, KillIsRepairedOnceItsFileSystemIsMountedAgainWithAnotherNumber) {
    struct Case {
        const char* name;
        bool startWhileUnmounted;
    } const cases[] = {{"remounted", false}, {"started-while-unmounted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        const std::unique_ptr<test::BtrfsMount> own = test::BtrfsMount::Create("", &whyNot);
        ASSERT_TRUE(own) << whyNot;
        ASSERT_NO_FATAL_FAILURE(MakeTree(c.name, own->path()));
        test::ChildProcess child = StartRunInChild(AtFirstFile::WaitForStopSignal);
        const fs::path inHand = FileInHand();
        ASSERT_FALSE(inHand.empty());
        child.Signal(SIGKILL);
        const std::optional<int> killed = child.WaitForEnd(kWaitLimit);
        ASSERT_TRUE(killed && WIFSIGNALED(*killed));
        ASSERT_EQ(ModeOf(inHand), 0644u);
        struct stat before {};
        ASSERT_EQ(stat(root.c_str(), &before), 0);

        own->Unmount();
        const std::unique_ptr<test::BtrfsMount> mountedFirst =
            test::BtrfsMount::Create("", &whyNot);
        ASSERT_TRUE(mountedFirst) << whyNot;
        if (c.startWhileUnmounted) {
            StartTheProgramThenEndIt([] { return true; });
            EXPECT_EQ(Journals(stateHome.path()).size(), 1u);
        }
        ASSERT_TRUE(own->MountAgain(whyNot)) << whyNot;
        // Mounts by tests running alongside may free numbers meanwhile: more
        // file systems are mounted first until the number has changed.
        std::vector<std::unique_ptr<test::BtrfsMount>> alsoMountedFirst;
        struct stat after {};
        ASSERT_EQ(stat(root.c_str(), &after), 0);
        while (after.st_dev == before.st_dev && alsoMountedFirst.size() < 5) {
            own->Unmount();
            alsoMountedFirst.push_back(test::BtrfsMount::Create("", &whyNot));
            ASSERT_TRUE(alsoMountedFirst.back()) << whyNot;
            ASSERT_TRUE(own->MountAgain(whyNot)) << whyNot;
            ASSERT_EQ(stat(root.c_str(), &after), 0);
        }
        ASSERT_NE(after.st_dev, before.st_dev);

        ASSERT_NO_FATAL_FAILURE(StartTheProgramAndRunInChild());
        for (const fs::path& file : files)
            EXPECT_EQ(ModeOf(file), 0444u) << file;
        EXPECT_TRUE(Journals(stateHome.path()).empty());
        const std::string log = test::ReadBytes(root / "Tavelin.log");
        EXPECT_TRUE(log.starts_with("Read-only again after an interrupted run - C:\\tree\\" +
                                    inHand.filename().string() + "\r\n"))
            << log;
    }
}

// The owner of a file may take write permission back while the run has given
// it; the record of the run's change must go all the same, or a later start
// would take write permission from the file once its owner gives it again.
TEST_F(Interruptions, NoRecordOutlivesWritePermissionItsOwnerTookBack) {
    ASSERT_NO_FATAL_FAILURE(MakeTree("owner"));
    test::ChildProcess child = StartRunInChild(AtFirstFile::OwnerTakesWritePermissionBack);
    const std::optional<int> status = child.WaitForEnd(kWaitLimit);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string log = test::ReadBytes(root / "Tavelin.log");
    const std::string failed = "(0/2) ERROR: Permission denied - C:\\tree\\";
    const std::size_t at = log.find(failed);
    ASSERT_NE(at, std::string::npos) << log;
    const fs::path inHand =
        root / "tree" / log.substr(at + failed.size(), log.find('\r', at) - at - failed.size());
    EXPECT_EQ(ModeOf(inHand), 0444u);
    EXPECT_TRUE(Journals(stateHome.path()).empty());

    ASSERT_EQ(chmod(inHand.c_str(), 0644), 0);
    StartTheProgramThenEndIt([] { return true; });
    EXPECT_EQ(ModeOf(inHand), 0644u);
}

} // namespace
} // namespace tavelin
