#include "platform/Shell.h"
#include "platform/posix/DriveMapping.h"
#include "support/Attacker.h"
#include "support/FileProbe.h"
#include "support/FileWriting.h"
#include "support/RecordingPrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// Recording programs alone on PATH: each writes its arguments, one a
// line, to <name>.args once the test has created the file "release", so that
// ShellOpen has to return before the program ends.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* path = std::getenv("PATH"))
            m_oldPath = path;
        fs::create_directory(m_dir.path() / "bin");
        for (const char* program : {"recorder", "xdg-open"})
            writeRecorder(program);
        setenv("PATH", (m_dir.path() / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        SetDriveRoot("/");
    }

    void writeRecorder(const std::string& program) {
        const fs::path script = m_dir.path() / "bin" / program;
        const fs::path dir = m_dir.path();
        test::WriteFile(script, "#!/bin/sh\n"
                                "while [ ! -e '" +
                                    dir.string() +
                                    "/release' ]; do /bin/sleep 0.01; done\n"
                                    "printf '%s\\n' \"$@\" > '" +
                                    dir.string() + "/" + program +
                                    ".partial'\n"
                                    "/bin/mv '" +
                                    dir.string() + "/" + program + ".partial' '" + dir.string() +
                                    "/" + program + ".args'\n");
        fs::permissions(script, fs::perms(0755));
    }

    void release() const { test::WriteFile(m_dir.path() / "release", ""); }

    // The arguments the program recorded, waiting until it has.
    std::vector<std::string> recordedArguments(const std::string& program) const {
        const fs::path record = m_dir.path() / (program + ".args");
        if (!waitForEntry(record, std::chrono::seconds(30))) {
            ADD_FAILURE() << program << " never ran";
            return {};
        }
        std::ifstream in(record);
        std::vector<std::string> arguments;
        for (std::string line; std::getline(in, line);)
            arguments.push_back(line);
        return arguments;
    }

    // Waits for the entry to be created or moved into its folder, for at
    // most the limit; false when it is still missing then.
    static bool waitForEntry(const fs::path& entry, std::chrono::milliseconds limit) {
        const int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        // Watched before the first look, so that no arrival falls in between.
        EXPECT_GE(inotify_add_watch(watch, entry.parent_path().c_str(), IN_CREATE | IN_MOVED_TO),
                  0);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool found = fs::exists(entry);
        while (!found) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd events{watch, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&events, 1, static_cast<int>(left.count())) <= 0)
                break;
            alignas(inotify_event) char buffer[4096];
            if (::read(watch, buffer, sizeof buffer) < 0)
                break;
            found = fs::exists(entry);
        }
        ::close(watch);
        return found || fs::exists(entry);
    }

    static bool hasChildren() { return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD); }

    test::TempDir m_dir;
    std::string m_oldPath;
};

TEST_F(ShellOpenTest, StartsTheProgramDetachedWithTheParametersSplitAtBlanks) {
    ShellOpen("recorder", "C:  -f");
    EXPECT_FALSE(hasChildren()) << "the started program is still the caller's child";
    release();
    EXPECT_EQ(recordedArguments("recorder"), (std::vector<std::string>{"C:", "-f"}));
}

TEST_F(ShellOpenTest, PassesShellSyntaxThroughAsPlainText) {
    ShellOpen("recorder", "a;touch $(id) `id` >out *");
    release();
    EXPECT_EQ(recordedArguments("recorder"),
              (std::vector<std::string>{"a;touch", "$(id)", "`id`", ">out", "*"}));
    EXPECT_FALSE(fs::exists(m_dir.path() / "out"));
}

TEST_F(ShellOpenTest, NotepadOpensTheWholeParameterAsOnePosixPath) {
    SetDriveRoot(m_dir.path().string());
    ShellOpen("notepad", "C:\\log folder\\Tavelin.log");
    release();
    EXPECT_EQ(recordedArguments("xdg-open"),
              (std::vector<std::string>{(m_dir.path() / "log folder/Tavelin.log").string()}));
}

TEST_F(ShellOpenTest, MissingProgramStartsNothingAndReportsNothing) {
    EXPECT_NO_THROW(ShellOpen("defrag", "C: -f"));
    EXPECT_NO_THROW(ShellOpen("", ""));
    EXPECT_NO_THROW(ShellOpen("notepad", "D:\\Tavelin.log")); // names no file here
    EXPECT_FALSE(hasChildren());
    release();
    EXPECT_FALSE(fs::exists(m_dir.path() / "xdg-open.args"));
}

// Where another user could have put a "defrag", root must not find one: a
// stand-in further on PATH is run instead, and the planted one never runs.
struct PlantedProgram {
    const char* where;
    // The PATH entry in front of the stand-in's folder, relative to base.
    const char* pathEntry;
    // The current folder, relative to base.
    const char* currentFolder;
    // The folder that holds the planted program, relative to base, its
    // owner and its mode.
    const char* folder;
    bool folderIsNobodys;
    mode_t folderMode;
    // Whether the program is another user's (written by it where it may
    // write, else given to it), and its mode.
    bool programIsNobodys;
    mode_t programMode;
};

const PlantedProgram kPlantedPrograms[] = {
    {"an empty entry: the current folder, writable by all", "", "open", "open", false, 01777, true,
     0755},
    {"a relative entry", "open", "", "open", false, 01777, true, 0755},
    {"another user's folder", "/nobodys", "", "nobodys", true, 0755, true, 0755},
    {"another user's program in root's folder", "/roots", "", "roots", false, 0755, true, 0755},
    {"root's folder that others may write", "/writable", "", "writable", false, 0777, false, 0755},
    {"root's program that others may write", "/roots", "", "roots", false, 0755, false, 0777},
    {"below a folder others may write", "/writable/bin", "", "writable/bin", false, 0755, false,
     0755},
};

TEST(ShellOpenAsRoot, RunsNoProgramAnotherUserCouldHavePut) {
    ASSERT_EQ(geteuid(), 0u) << "the attacks need root";
    for (const PlantedProgram& planted : kPlantedPrograms) {
        SCOPED_TRACE(planted.where);
        const test::RecordingPrograms standIns;
        const test::TempDir base;
        const fs::path folder = base.path() / planted.folder;
        fs::create_directories(folder);
        fs::create_directories(base.path() / "writable");
        ASSERT_EQ(chmod((base.path() / "writable").c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), planted.folderMode), 0);
        if (planted.folderIsNobodys)
            test::GiveToAttacker(folder);
        const fs::path program = folder / "defrag";
        test::LetAttackerReach(program);
        const fs::path ran = base.path() / "planted program ran";
        const std::string script = "#!/bin/sh\n: > '" + ran.string() + "'\n";
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", planted.programMode);
        const bool attackerMayWrite = planted.folderIsNobodys || (planted.folderMode & S_IWOTH);
        if (planted.programIsNobodys && attackerMayWrite) {
            ASSERT_EQ(test::AttackOnce({"write", program, script}), "");
            ASSERT_EQ(test::AttackOnce({"mode", program, mode}), "");
        } else {
            test::WriteFile(program, script);
            ASSERT_EQ(chmod(program.c_str(), planted.programMode), 0);
            if (planted.programIsNobodys)
                test::GiveToAttacker(program);
        }
        const std::string entry = planted.pathEntry[0] == '/'
                                      ? base.path().string() + planted.pathEntry
                                      : planted.pathEntry;
        const test::ScopedEnvironment path("PATH", entry + ":" + std::getenv("PATH"));
        const fs::path startFolder = fs::current_path();
        fs::current_path(base.path() / planted.currentFolder);

        ShellOpen("defrag", "C: -f");

        fs::current_path(startFolder);
        EXPECT_EQ(standIns.waitForCalls(1), std::vector<std::string>{"defrag C: -f"});
        EXPECT_FALSE(fs::exists(ran));
    }
}

} // namespace
} // namespace tavelin
