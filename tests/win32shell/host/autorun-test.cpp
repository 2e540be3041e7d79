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

} // namespace
} // namespace tavelin::test
