/*
 * Drives MainWindowCore against a recording window and a recording help window, checking which
 * activations start a run, what the help button and close box do, and that the log is emptied on
 * destroy. Each test builds its core through Started, which puts a program name in front of the
 * parameters and calls FormCreate before the test acts. The fixture points fHelp at its help
 * member and clears it again, so a help click reaches RecordingHelp.
 */
#include "shell/core/MainWindowCore.h"

#include "run/RecordingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tavelin {
namespace {

// Counts ShowInFront calls so a test can see each help click bring the window forward.
class RecordingHelp : public HelpWindow {
public:
    void ShowInFront() override { ++shown; }
    int shown = 0;
};

// A click on Go that gets past no input check: the path names no folder, so
// the evidence of the click is the path's error box, and nothing is walked.
class MainWindowCoreTest : public ::testing::Test {
protected:
    MainWindowCoreTest() {
        window.path = "C:\\no-such-folder-anywhere\\*";
        fHelp = &help;
    }
    // Clears fHelp so that it does not keep pointing at this fixture's help member once the
    // fixture is destroyed.
    ~MainWindowCoreTest() override { fHelp = nullptr; }

    std::unique_ptr<MainWindowCore> Started(std::vector<std::string> arguments) {
        // CommandLine's first argument is the program path, so tests pass only the parameters that
        // follow it.
        arguments.insert(arguments.begin(), "Tavelin");
        auto core = std::make_unique<MainWindowCore>(window, CommandLine(std::move(arguments)),
                                                     "C:\\log\\");
        core->FormCreate();
        return core;
    }

    test::RecordingWindow window;
    RecordingHelp help;
};

TEST_F(MainWindowCoreTest, FirstActivationWithAutorunPumpsOnceThenClicksGo) {
    const auto core = Started({"/autorun"});
    core->FormActivate();

    EXPECT_TRUE(core->Run().FAutoRun);
    EXPECT_FALSE(core->FFirstActivation);
    // One message pump, then the Go click sets a progress of 0 and fails on the missing folder
    // with an error box.
    const std::vector<std::string> expected = {"pump", "progress=0", "errorbox"};
    EXPECT_EQ(window.events, expected);
}

TEST_F(MainWindowCoreTest, ActivationDuringTheStartsPumpStartsNothing) {
    const auto core = Started({"/autorun"});
    int nested = 0;
    // Re-enters FormActivate from inside the first pump only; the nested call must not start a
    // second run, so one pump and one error box are expected.
    window.onPump = [&] {
        if (nested++ == 0)
            core->FormActivate();
    };
    core->FormActivate();
    EXPECT_EQ(window.errorBoxes.size(), 1u);
    EXPECT_EQ(window.pumps, 1);
}

TEST_F(MainWindowCoreTest, ActivationsWithoutAutorunFirstStartNothingAndKeepTesting) {
    // No parameter, the wrong case, /autorun not in first place, and a shortened spelling; none of
    // them counts as autorun.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"/AutoRun"}, {"x", "/autorun"}, {"/autoru"}}) {
        const auto core = Started(arguments);
        core->FormActivate();
        core->FormActivate();
        EXPECT_TRUE(core->FFirstActivation);
        EXPECT_FALSE(core->Run().FAutoRun);
    }
    // All four cores share one window, so any event from any of them would show here.
    EXPECT_TRUE(window.events.empty());
}

TEST_F(MainWindowCoreTest, HelpShowsTheHelpWindowAndTheCloseBoxAsksToEnd) {
    const auto core = Started({});
    core->bHelpClick();
    core->bHelpClick();
    EXPECT_EQ(help.shown, 2);

    core->CloseBoxClicked();
    EXPECT_EQ(window.terminations, 1);
    // Ending is asked for exactly once, and it is also recorded among the window's events.
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "terminate"), 1);
}

TEST_F(MainWindowCoreTest, CreateAndDestroyLeaveAnEmptyLog) {
    const auto core = Started({});
    core->Run().FLog.Add("a line of an earlier run");
    core->FormDestroy();
    EXPECT_TRUE(core->Run().FLog.Empty());
}

} // namespace
} // namespace tavelin
