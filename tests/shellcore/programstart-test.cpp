/*
 * Checks RunInStartUpOrder against a ProgramShell that records each call. The title is set first,
 * the main window comes before the hidden help window, then the message loop runs, the exit code
 * is read, and only after that are the windows destroyed. The result must be whatever ExitCode
 * returned; trying both 0 and 1 means a constant result cannot pass.
 */
#include "shell/core/ProgramStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin {
namespace {

class RecordingShell : public ProgramShell {
public:
    void SetApplicationTitle(std::string_view title) override {
        steps.push_back("title " + std::string(title));
    }
    void CreateMainWindow() override { steps.emplace_back("main window"); }
    void CreateHiddenHelpWindow() override { steps.emplace_back("hidden help window"); }
    void RunMessageLoop() override { steps.emplace_back("message loop"); }
    // Records the call as a step before answering, so the test can see the code was read before
    // DestroyWindows.
    int ExitCode() override {
        steps.emplace_back("exit code");
        return runExitCode;
    }
    void DestroyWindows() override { steps.emplace_back("windows destroyed"); }

    int runExitCode = 0;
    std::vector<std::string> steps;
};

// The exit code is the run's, taken while its window still exists.
TEST(RunInStartUpOrder, StartsInTheProgramsOrderAndExitsWithTheRunsCode) {
    for (const int runExitCode : {0, 1}) {
        RecordingShell shell;
        shell.runExitCode = runExitCode;
        EXPECT_EQ(RunInStartUpOrder(shell), runExitCode);
        const std::vector<std::string> expected = {"title Tavelin",      "main window",
                                                   "hidden help window", "message loop",
                                                   "exit code",          "windows destroyed"};
        EXPECT_EQ(shell.steps, expected);
    }
}

} // namespace
} // namespace tavelin
