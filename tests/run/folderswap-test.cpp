// Whole runs over a tree whose owner, a real unprivileged process, swaps its
// folders for symbolic links to a folder of root's beside the tree while the
// run goes on: nothing outside the walked folder may change.
#include "run/RunControl.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/EntryState.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

enum class Attack {
    // Each swapped folder once, as soon as the walk has read it for its
    // subfolders: the listing of its files then meets the link.
    SwapAfterFolderWalk,
    // Every pair once, when the pass begins: the pass meets the links.
    SwapAtPassStart,
    // Round after round from the start of the pass to the end of the run.
    LoopDuringPass,
    // Round after round during the whole run, the listing included.
    LoopDuringRun,
};

// Root's old entries beside the walked folder. The swapped folders hold the
// attacker's old read-only files under the same names, so that a run led
// through a link would act on root's: give write permission and take every
// write permission back, compress. The colon matters: the program's paths
// use it as a separator.
struct Victim {
    const char* name;
    mode_t mode;
};
const Victim kVictims[] = {
    {"a", S_IFREG | 0644}, {"b", S_IFREG | 0444}, {"c:d", S_IFREG | 0644}, {"dev", S_IFCHR | 0644}};
const char* const kSwappedFolders[] = {"sub", "x:y"};

constexpr std::size_t kSmallFileBytes = 64 * 1024;
// Larger than 2,048,000 bytes, so the pass refreshes the window before it.
constexpr std::size_t kFirstFileBytes = 2'500'000;
constexpr double kOld = 100;

// Reports when the run has read one of the watched folders and closed it.
class FolderReads {
public:
    FolderReads() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FolderReads() { close(m_fd); }
    FolderReads(const FolderReads&) = delete;
    FolderReads& operator=(const FolderReads&) = delete;

    void Watch(const fs::path& folder) {
        const int watch = inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_NOWRITE | IN_ONLYDIR);
        ASSERT_GE(watch, 0) << folder;
        m_folders[watch] = folder;
    }

    // The watched folders closed since the last call.
    std::vector<fs::path> Closed() {
        std::vector<fs::path> closed;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_CLOSE_NOWRITE)
                    closed.push_back(m_folders[event->wd]);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return closed;
    }

private:
    int m_fd;
    std::map<int, fs::path> m_folders;
};

void WriteOldFile(const fs::path& file, std::size_t size, mode_t mode) {
    test::WriteFile(file, test::CompressibleText(size));
    ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
    test::SetAgeInDays(file, kOld);
}

struct Case {
    std::string fileSystem;
    Attack attack;
};

std::string AttackName(Attack attack) {
    switch (attack) {
    case Attack::SwapAfterFolderWalk:
        return "SwapAfterFolderWalk";
    case Attack::SwapAtPassStart:
        return "SwapAtPassStart";
    case Attack::LoopDuringPass:
        return "LoopDuringPass";
    case Attack::LoopDuringRun:
        return "LoopDuringRun";
    }
    return "";
}

std::string CaseName(const Case& c) {
    return c.fileSystem + "_" + AttackName(c.attack);
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << CaseName(c);
}

class FolderSwap : public ::testing::TestWithParam<Case> {
protected:
    static void TearDownTestSuite() { s_mounts.clear(); }

    // Mounted at the first case that needs it, for the cases after it; on
    // btrfs without compress=, so only what the run compresses is compressed.
    static const test::LoopMount* MountOf(const std::string& fileSystem, std::string& whyNot) {
        if (!s_mounts.contains(fileSystem)) {
            s_mounts[fileSystem] =
                fileSystem == "btrfs"
                    ? test::BtrfsMount::Create("", &s_whyNot[fileSystem])
                    : test::LoopMount::Create(fileSystem, "", test::kDefaultImageBytes,
                                              &s_whyNot[fileSystem]);
        }
        whyNot = s_whyNot[fileSystem];
        return s_mounts[fileSystem].get();
    }

    void SetUp() override {
        std::string whyNot;
        const test::LoopMount* mount = MountOf(GetParam().fileSystem, whyNot);
        TAVELIN_SKIP_WITHOUT_MOUNT(mount, whyNot);
        SetDriveRoot(mount->path());
        name = CaseName(GetParam());
        base = mount->path() / name;
        tree = base / "tree";
        victim = base / "victim";
        ASSERT_NO_FATAL_FAILURE(MakeVictims());
        ASSERT_NO_FATAL_FAILURE(MakeTree());
        test::LetAttackerReach(tree);
    }

    void MakeVictims() {
        fs::create_directories(victim);
        for (const Victim& entry : kVictims) {
            const fs::path path = victim / entry.name;
            if (S_ISCHR(entry.mode)) {
                // The numbers of /dev/null: harmless, should anything open it.
                ASSERT_EQ(mknod(path.c_str(), entry.mode, makedev(1, 3)), 0) << path;
                ASSERT_EQ(chmod(path.c_str(), entry.mode & 07777), 0);
                test::SetAgeInDays(path, kOld);
            } else {
                ASSERT_NO_FATAL_FAILURE(WriteOldFile(path, kSmallFileBytes, entry.mode & 07777));
            }
        }
    }

    // The attacker's tree: an old file first, then folders of old read-only
    // files named as root's, and a folder of the same inside each, a link to
    // root's folder beside each, and a folder with two files whose names the
    // attacker exchanges.
    void MakeTree() {
        fs::create_directories(tree / "pair");
        ASSERT_NO_FATAL_FAILURE(WriteOldFile(tree / "first", kFirstFileBytes, 0644));
        for (const char* folder : kSwappedFolders) {
            // A folder inside too: the run reaches it through the swapped
            // folder held open, which must lead no further than a link does.
            fs::create_directories(tree / folder / "inner");
            for (const Victim& entry : kVictims) {
                ASSERT_NO_FATAL_FAILURE(
                    WriteOldFile(tree / folder / entry.name, kSmallFileBytes, 0444));
                ASSERT_NO_FATAL_FAILURE(
                    WriteOldFile(tree / folder / "inner" / entry.name, kSmallFileBytes, 0444));
            }
            fs::create_symlink(victim, LinkBeside(folder));
        }
        ASSERT_NO_FATAL_FAILURE(WriteOldFile(tree / "pair" / "p", kSmallFileBytes, 0444));
        ASSERT_NO_FATAL_FAILURE(WriteOldFile(tree / "pair" / "q", kSmallFileBytes, 0644));
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree))
            test::GiveToAttacker(entry.path());
        test::GiveToAttacker(tree);
    }

    fs::path LinkBeside(const char* folder) const { return tree / ("link-" + std::string(folder)); }

    // The names the attacker exchanges, two by two.
    std::vector<std::string> SwapPairs() const {
        std::vector<std::string> pairs;
        for (const char* folder : kSwappedFolders) {
            pairs.push_back(tree / folder);
            pairs.push_back(LinkBeside(folder));
        }
        pairs.push_back(tree / "pair" / "p");
        pairs.push_back(tree / "pair" / "q");
        return pairs;
    }

    std::map<std::string, test::EntryState> VictimStates() const {
        std::map<std::string, test::EntryState> states;
        for (const Victim& entry : kVictims)
            states[entry.name] = test::EntryState::Of(victim / entry.name);
        return states;
    }

    std::string ProgramPath(const std::string& below) const {
        std::string path = "C:\\" + name + "\\tree\\" + below;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    static std::map<std::string, std::unique_ptr<test::LoopMount>> s_mounts;
    static std::map<std::string, std::string> s_whyNot;

    std::string name;
    fs::path base;
    fs::path tree;
    fs::path victim;
    // Write permission given to read-only files is journalled here, not in
    // root's home.
    test::TempDir stateHome;
    test::ScopedEnvironment stateHomeSetting{"XDG_STATE_HOME", stateHome.path().string()};
};

std::map<std::string, std::unique_ptr<test::LoopMount>> FolderSwap::s_mounts;
std::map<std::string, std::string> FolderSwap::s_whyNot;

TEST_P(FolderSwap, LeavesEverythingOutsideTheWalkedFolderAsItWas) {
    const auto [fileSystem, attack] = GetParam();
    const std::map<std::string, test::EntryState> before = VictimStates();

    // Every poll of the listing pumps, so the attacker can act between any
    // two entries the walk reads.
    test::FakeRunServices services;
    services.tickStep = 100;
    test::RecordingWindow window;
    window.path = ProgramPath("*");
    window.doDefrag = false;
    RunControl control(window, "C:\\" + name + "\\");

    FolderReads folderReads;
    if (attack == Attack::SwapAfterFolderWalk) {
        for (const char* folder : kSwappedFolders)
            ASSERT_NO_FATAL_FAILURE(folderReads.Watch(tree / folder));
    }
    std::optional<test::AttackLoop> loop;
    const auto startLoop = [&] {
        try {
            std::vector<std::string> arguments = SwapPairs();
            arguments.insert(arguments.begin(), "exchange-loop");
            loop.emplace(arguments);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    };
    const auto swapOnce = [](const std::string& first, const std::string& second) {
        const std::string failure = test::AttackOnce({"exchange", first, second});
        EXPECT_EQ(failure, "") << first << " " << second;
    };
    std::set<fs::path> swappedFolders;
    bool passStarted = false;
    // One file in flight at a time: when the pass first shows a file, no
    // other file's change has begun, so a swap then is met by every later file.
    if (attack == Attack::SwapAtPassStart)
        services.filesInFlight = 1;
    window.onPump = [&] {
        for (const fs::path& folder : folderReads.Closed())
            if (swappedFolders.insert(folder).second)
                swapOnce(folder, LinkBeside(folder.filename().c_str()));
        if (passStarted || !window.caption.starts_with("(0/"))
            return;
        passStarted = true;
        if (attack == Attack::SwapAtPassStart) {
            const std::vector<std::string> pairs = SwapPairs();
            for (std::size_t at = 0; at < pairs.size(); at += 2)
                swapOnce(pairs[at], pairs[at + 1]);
        } else if (attack == Attack::LoopDuringPass) {
            startLoop();
        }
    };
    if (attack == Attack::LoopDuringRun)
        startLoop();

    control.bGoClick();
    if (loop) {
        EXPECT_GT(loop->Stop(), 0);
    }

    EXPECT_TRUE(passStarted);
    const std::map<std::string, test::EntryState> after = VictimStates();
    for (const Victim& entry : kVictims)
        EXPECT_EQ(after.at(entry.name), before.at(entry.name)) << "root's " << entry.name;
    EXPECT_FALSE(fs::exists(stateHome.path() / "tavelin") &&
                 !fs::is_empty(stateHome.path() / "tavelin"))
        << "a record of write permission given was left behind";

    const Lines log = control.FLog.Lines();
    const Lines firstLines = test::PassLinesFor(log, ProgramPath("first"));
    ASSERT_FALSE(firstLines.empty());
    EXPECT_EQ(firstLines.front(), "Compressing... - " + ProgramPath("first"));
    EXPECT_EQ(firstLines.back(), fileSystem == "btrfs"
                                     ? firstLines.front()
                                     : "ERROR: Operation not supported - " + ProgramPath("first"));

    if (attack == Attack::SwapAtPassStart) {
        for (const char* folder : kSwappedFolders) {
            for (const Victim& entry : kVictims) {
                const std::string path = ProgramPath(std::string(folder) + "/" + entry.name);
                EXPECT_EQ(test::PassLinesFor(log, path),
                          Lines{"ERROR: Too many levels of symbolic links - " + path});
            }
        }
        for (const char* file : {"pair/p", "pair/q"}) {
            const std::string path = ProgramPath(file);
            const Lines lines = test::PassLinesFor(log, path);
            ASSERT_FALSE(lines.empty()) << path;
            EXPECT_EQ(lines.back(),
                      "ERROR: The path no longer leads to the file that was listed - " + path);
        }
    }
    if (attack == Attack::SwapAfterFolderWalk) {
        // The folders' files are not listed: the walk went no further than
        // the links. Their inner folders, found before the swap, may be
        // listed through the folder the run held open, which the swap moved
        // and left as it was: the attacker's own files, with root's left
        // alone (checked above) and any step on them failing at the link.
        for (const std::string& line : log) {
            for (const char* folder : kSwappedFolders) {
                for (const Victim& entry : kVictims)
                    EXPECT_FALSE(
                        line.ends_with(ProgramPath(std::string(folder) + "/" + entry.name)))
                        << line;
                const std::string inner = ProgramPath(std::string(folder) + "/inner/");
                if (line.find(inner) != std::string::npos) {
                    EXPECT_NE(line.find("ERROR: Too many levels of symbolic links - "),
                              std::string::npos)
                        << line;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BtrfsAndExt4, FolderSwap,
                         ::testing::ValuesIn(std::vector<Case>{
                             {"btrfs", Attack::SwapAfterFolderWalk},
                             {"btrfs", Attack::SwapAtPassStart},
                             {"btrfs", Attack::LoopDuringPass},
                             {"btrfs", Attack::LoopDuringRun},
                             {"ext4", Attack::SwapAfterFolderWalk},
                             {"ext4", Attack::SwapAtPassStart},
                             {"ext4", Attack::LoopDuringPass},
                             {"ext4", Attack::LoopDuringRun},
                         }),
                         [](const ::testing::TestParamInfo<Case>& testCase) {
                             return CaseName(testCase.param);
                         });

} // namespace
} // namespace tavelin
