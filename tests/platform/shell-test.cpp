#include "platform/Shell.h"
#include "platform/posix/DriveMapping.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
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

} // namespace
} // namespace tavelin
