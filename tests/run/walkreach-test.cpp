// Whole runs over trees that hide files from a walk by path text: folders
// deeper than a path may reach, and a folder whose name, made by a real
// unprivileged process, holds a backslash. Every file is listed and changed.
// A read-only snapshot inside the tree is left alone as a mount point is,
// while a writable subvolume is walked.
#include "run/RunControl.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "platform/posix/DriveMapping.h"
#include "support/Attacker.h"
#include "support/BtrfsMount.h"
#include "support/FileAge.h"
#include "support/FileProbe.h"
#include "support/RunCollectingOutput.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::size_t kFileBytes = 64 * 1024;
constexpr double kOld = 100;
constexpr int kOldSeconds = static_cast<int>(kOld * 24 * 3600);

void WriteOldFile(const fs::path& file) {
    test::WriteFile(file, test::CompressibleText(kFileBytes));
    test::SetAgeInDays(file, kOld);
}

// Folders below folder, each made and opened from the one above it, since
// no path text reaches the deepest; an old file at the bottom, with mode.
void MakeChainWithOldFile(const fs::path& folder, const Lines& names, const std::string& file,
                          mode_t mode) {
    int at = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (const std::string& name : names) {
        if (mkdirat(at, name.c_str(), 0755) != 0) {
            ASSERT_EQ(errno, EEXIST) << name;
        }
        const int below = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(at);
        ASSERT_GE(below, 0) << name;
        at = below;
    }
    const int fd = openat(at, file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    close(at);
    ASSERT_GE(fd, 0);
    const std::string text = test::CompressibleText(kFileBytes);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    timespec old[2] = {{time(nullptr) - kOldSeconds, 0}, {time(nullptr) - kOldSeconds, 0}};
    EXPECT_EQ(futimens(fd, old), 0);
    EXPECT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

void Btrfs(const Lines& arguments) {
    Lines command{"btrfs"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    ASSERT_EQ(test::RunCollectingOutput(command, output), 0) << output;
}

// 25 names of 200 bytes: 5,025 bytes of path below the tree.
Lines DeepNames() {
    Lines names;
    for (int level = 0; level < 25; ++level)
        names.push_back(std::string(199, 'd') + static_cast<char>('a' + level));
    return names;
}

struct Case {
    const char* what;
    // Makes the case's entries in the tree, which the attacker owns.
    std::function<void(const fs::path& tree)> make;
    // Files below the tree, as the log names them, that the run compresses.
    Lines compressed;
    // Folders below the tree, as the log names them, that no line names.
    Lines unseen;
};

std::string Joined(const Lines& names, const std::string& file) {
    std::string path;
    for (const std::string& name : names)
        path += name + "\\";
    return path + file;
}

const Case kCases[] = {
    {"a file deeper than a path may reach",
     [](const fs::path& tree) {
         MakeChainWithOldFile(tree, DeepNames(), "deep.txt", 0644);
         MakeChainWithOldFile(tree, DeepNames(), "read-only.txt", 0444);
     },
     {Joined(DeepNames(), "deep.txt"), Joined(DeepNames(), "read-only.txt")},
     {}},
    {"a folder whose name holds a backslash",
     [](const fs::path& tree) {
         EXPECT_EQ(test::AttackOnce({"folder", tree / "x\\y"}), "");
         WriteOldFile(tree / "x\\y" / "hidden.txt");
         EXPECT_EQ(test::AttackOnce({"folder", tree / "x\\y" / "in"}), "");
         WriteOldFile(tree / "x\\y" / "in" / "a\\b.txt");
     },
     {"x<U+005C>y\\hidden.txt", "x<U+005C>y\\in\\a<U+005C>b.txt"},
     {}},
    {"a read-only snapshot beside a writable subvolume",
     [](const fs::path& tree) {
         Btrfs({"subvolume", "create", tree / "volume"});
         WriteOldFile(tree / "volume" / "file.txt");
         fs::create_directory(tree / "snapshots");
         Btrfs({"subvolume", "snapshot", "-r", tree / "volume", tree / "snapshots" / "1"});
         // Written anew, so the volume's file shares no data with the snapshot's.
         fs::remove(tree / "volume" / "file.txt");
         WriteOldFile(tree / "volume" / "file.txt");
     },
     {"volume\\file.txt"},
     {"snapshots\\1\\"}},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class WalkReach : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { s_btrfs = test::BtrfsMount::Create("", &s_whyNot); }
    static void TearDownTestSuite() { s_btrfs.reset(); }

    void SetUp() override {
        TAVELIN_SKIP_WITHOUT_MOUNT(s_btrfs, s_whyNot);
        SetDriveRoot(s_btrfs->path());
        name = "case" + std::to_string(++s_cases);
        tree = s_btrfs->path() / name;
        fs::create_directory(tree);
        test::GiveToAttacker(tree);
        test::LetAttackerReach(tree);
    }
    void TearDown() override { SetDriveRoot("/"); }

    std::string ProgramPath(const std::string& below) const { return "C:\\" + name + "\\" + below; }

    static std::unique_ptr<test::BtrfsMount> s_btrfs;
    static std::string s_whyNot;
    static int s_cases;

    std::string name;
    fs::path tree;
    test::TempDir stateHome;
    test::ScopedEnvironment stateHomeSetting{"XDG_STATE_HOME", stateHome.path().string()};
};

std::unique_ptr<test::BtrfsMount> WalkReach::s_btrfs;
std::string WalkReach::s_whyNot;
int WalkReach::s_cases = 0;

TEST_P(WalkReach, EveryFileIsListedAndChangedAndNoSnapshotEntered) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.make(tree));

    test::FakeRunServices services;
    test::RecordingWindow window;
    window.path = ProgramPath("*");
    window.doDefrag = false;
    RunControl control(window, "C:\\" + name + "\\");
    control.bGoClick();

    const Lines log = control.FLog.Lines();
    for (const std::string& file : c.compressed) {
        const std::string path = ProgramPath(file);
        EXPECT_EQ(test::PassLinesFor(log, path), Lines{"Compressing... - " + path});
    }
    for (const std::string& folder : c.unseen) {
        for (const std::string& line : log)
            EXPECT_EQ(line.find(ProgramPath(folder)), std::string::npos) << line;
    }
    for (const std::string& line : log)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Trees, WalkReach, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& testCase) {
                             std::string name = testCase.param.what;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

} // namespace
} // namespace tavelin
