/*
 * Checks ParameterOfCommandLine, which returns parameter n of a command line, number 0 being the
 * program. Quotes group blanks and are removed, and an empty text is returned when there is no
 * such parameter.
 */
#include "platform/CommandLineSplitting.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

using namespace std::string_literals;

TEST(ParameterOfCommandLine, CutsParametersByTheWindowsRule) {
    const struct {
        const char* what;
        std::string line;
        int n;
        std::string parameter;
    } cases[] = {
        {"program alone", "Tavelin.exe", 1, ""},
        {"program", "Tavelin.exe /autorun", 0, "Tavelin.exe"},
        {"first parameter", "Tavelin.exe /autorun", 1, "/autorun"},
        {"second parameter", "Tavelin.exe x /autorun", 2, "/autorun"},
        {"beyond the last", "Tavelin.exe /autorun", 2, ""},
        {"quoted program path with blanks", "\"C:\\Program Files\\Tavelin.exe\" /autorun", 1,
         "/autorun"},
        {"quoted switch", "Tavelin.exe \"/autorun\"", 1, "/autorun"},
        {"blanks inside a quoted stretch", "Tavelin.exe \"now /autorun please\"", 1,
         "now /autorun please"},
        {"quoted stretch inside a parameter", "Tavelin.exe x\"a b\"y z", 1, "xa by"},
        {"quote open to the end of the line", "Tavelin.exe \"/auto run", 1, "/auto run"},
        {"tabs and control characters separate", "Tavelin.exe\t\x01/autorun\x1f", 1, "/autorun"},
        {"empty quoted pair counts as a blank", "Tavelin.exe \"\" /autorun", 1, "/autorun"},
        {"several empty pairs", "Tavelin.exe \"\"\"\" x", 1, "x"},
        {"leading blanks", "   Tavelin.exe   a  ", 1, "a"},
        {"a zero character ends the line", "Tavelin.exe \0 /autorun"s, 1, ""},
        {"a quote open at the end gives nothing", "Tavelin.exe \"", 1, ""},
        {"characters above 127 are ordinary", "T.exe \xC3\xA9t\xC3\xA9 x", 1, "\xC3\xA9t\xC3\xA9"},
        {"empty line", "", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterOfCommandLine(c.line, c.n), c.parameter) << c.what;
}

} // namespace
} // namespace tavelin
