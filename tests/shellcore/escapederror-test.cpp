/*
 * Checks EscapedErrorText against a table of messages: a full stop is added only when the last
 * character sorts after '.', so letters, digits, '/' and the last byte of é get one, while '.',
 * '!', ')', ',', '-' and empty text do not.
 */
#include "shell/core/EscapedError.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

TEST(EscapedErrorText, AddsAFullStopOnlyAfterCharactersSortingAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    } const cases[] = {
        {"Access denied", "Access denied."},
        {"Code: 5", "Code: 5."},
        {"Done.", "Done."},
        {"Failed!", "Failed!"},
        {"(none)", "(none)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"a/", "a/."},
        {"System Error.  Code: 5.\nAccess denied", "System Error.  Code: 5.\nAccess denied."},
        {"caf\u00e9", "caf\u00e9."},
        {"", ""},
    };
    // Streaming the message makes a failing case name itself.
    for (const Case& c : cases)
        EXPECT_EQ(EscapedErrorText(c.message), c.shown) << c.message;
}

} // namespace
} // namespace tavelin
