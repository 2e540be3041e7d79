/*
 * Checks that CommandLine returns each argument as given, with inner spaces kept, and an empty
 * string for any index past the last argument.
 */
#include "shell/core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

TEST(CommandLine, GivesTheArgumentsAsHandedOver) {
    const CommandLine commandLine({"/usr/bin/Tavelin", "/autorun now", "x"});
    EXPECT_EQ(commandLine.CommandLineParameter(1), "/autorun now");
    EXPECT_EQ(commandLine.CommandLineParameter(2), "x");
    EXPECT_EQ(commandLine.CommandLineParameter(3), std::string());
    // With only the program path, index 1 is already past the end.
    EXPECT_EQ(CommandLine({"/usr/bin/Tavelin"}).CommandLineParameter(1), std::string());
}

} // namespace
} // namespace tavelin
