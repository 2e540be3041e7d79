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
    void DestroyWindows() override { steps.emplace_back("windows destroyed"); }

    std::vector<std::string> steps;
};

TEST(RunInStartUpOrder, StartsInTheProgramsOrderAndExitsWithZero) {
    RecordingShell shell;
    EXPECT_EQ(RunInStartUpOrder(shell), 0);
    const std::vector<std::string> expected = {"title Tavelin", "main window", "hidden help window",
                                               "message loop", "windows destroyed"};
    EXPECT_EQ(shell.steps, expected);
}

} // namespace
} // namespace tavelin
