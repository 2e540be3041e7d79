#include "platform/Shell.h"
#include "platform/posix/DriveMapping.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(record)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << program << " never ran";
                return {};
            }
            std::this_thread::yield();
        }
        std::ifstream in(record);
        std::vector<std::string> arguments;
        for (std::string line; std::getline(in, line);)
            arguments.push_back(line);
        return arguments;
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
