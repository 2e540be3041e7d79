// The unattended start of Tavelin.exe: started by CreateProcessW with an
// exact command line, it runs once with the window's defaults (every file of
// drive C:, which under Wine is the prefix) and ends with exit code 0 when
// its first parameter holds "/autorun"; otherwise its window waits.
#include "TavelinUnderWine.h"
#include "WindowProbe.h"
#include "WineTools.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tavelin::test {
namespace {

struct StartCase {
    const char* name;
    const char* parameters;
    bool runs;
};

const StartCase kStartCases[] = {
    {"first parameter", " /autorun", true},      {"capitals", " /AutoRun", false},
    {"second parameter", " x /autorun", false},  {"inside other text", " x/autorunY", true},
    {"in double quotes", " \"/autorun\"", true},
};

class Autorun : public UnderWineTest {};

TEST_F(Autorun, OnlyTheSwitchInTheFirstParameterRunsOnceAndEnds) {
    for (const StartCase& start : kStartCases) {
        SCOPED_TRACE(start.name);
        const TestFolder folder;
        std::map<std::string, std::string> environment = folder.Environment();
        environment["TAVELIN_COMMAND_LINE"] = "Tavelin.exe" + std::string(start.parameters);
        HostProcess starter({"wine", TestTool("exact-start").string(), WindowsPathOf(folder.Exe())},
                            environment, folder.Path());
        if (!start.runs) {
            const WindowView main = WaitForWindow(kMainCaption);
            EXPECT_FALSE(std::filesystem::exists(folder.Log()));
            ClickAt(main.clientX + 200, main.clientY + 160);
            EXPECT_TRUE(ViewWindow(kMainCaption)) << "an activation started a run";
            ClickCloseBox(main);
        }
        ASSERT_EQ(starter.WaitForExit(std::chrono::seconds(120)), 0) << starter.Output();
        EXPECT_EQ(starter.Output(), "exit code 0\r\n");
        const std::vector<std::string> log = folder.LogLines();
        if (start.runs) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front(), "Building File List... (takes about five minutes) - Waiting...");
            EXPECT_TRUE(log.back().starts_with(std::string(kDoneCaption) + " - Files Checked:"));
            EXPECT_EQ(folder.Starts("defrag").size(), 1u);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

// An unattended run of the folder, as a scheduler starts it; what it printed.
std::string runUnattended(const TestFolder& folder) {
    std::map<std::string, std::string> environment = folder.Environment();
    environment["TAVELIN_COMMAND_LINE"] = "Tavelin.exe /autorun";
    HostProcess starter({"wine", TestTool("exact-start").string(), WindowsPathOf(folder.Exe())},
                        environment, folder.Path());
    EXPECT_EQ(starter.WaitForExit(std::chrono::seconds(120)), 0) << starter.Output();
    return starter.Output();
}

// Whatever has the log's name, the saved log is complete or the run says it
// was not saved: a link there is replaced, never written through.
TEST_F(Autorun, TheLogReplacesWhatHasItsNameOrTheRunExitsWithOne) {
    const TestFolder folder;
    const std::filesystem::path elsewhere = folder.Path() / "elsewhere" / "file.txt";
    std::filesystem::create_directories(elsewhere.parent_path());
    std::ofstream(elsewhere) << "keep";
    std::filesystem::create_symlink(elsewhere, folder.Log());
    EXPECT_NE(runUnattended(folder).find("exit code 0\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.Log())));
    const std::vector<std::string> log = folder.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Building File List... (takes about five minutes) - Waiting...");
    EXPECT_TRUE(log.back().starts_with(std::string(kDoneCaption) + " - Files Checked:"));
    std::ifstream kept(elsewhere);
    const std::string keptBytes(std::istreambuf_iterator<char>(kept), {});
    EXPECT_TRUE(keptBytes == "keep")
        << "written through the link: " << keptBytes.size() << " bytes";

    // The log is made by a run elevated, as every run under Wine is: only
    // the administrators may read it, which Wine gives the host file as its
    // mode. Another user reaches it, and cannot read it.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::vector<std::string> asNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                               "--clear-groups"};
    std::vector<std::string> reach = asNobody;
    reach.insert(reach.end(), {"stat", folder.Log().string()});
    EXPECT_EQ(RunToEnd(reach).exitCode, 0) << "another user cannot reach the log's folder";
    std::vector<std::string> read = asNobody;
    read.insert(read.end(), {"cat", folder.Log().string()});
    EXPECT_NE(RunToEnd(read).exitCode, 0) << "another user read the log";

    std::filesystem::remove(folder.Log());
    std::filesystem::create_directory(folder.Log());
    EXPECT_NE(runUnattended(folder).find("exit code 1\r\n"), std::string::npos);
}

} // namespace
} // namespace tavelin::test
