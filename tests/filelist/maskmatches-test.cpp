/*
 * Checks MaskMatches, which tests a mask against a whole text. The cases cover the ? and *
 * wildcards and show that letter case counts. A blank mask raises an Exception instead of
 * returning false.
 */
#include "filelist/MaskMatches.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

TEST(MaskMatches, WholeTextWildcardsCaseCounting) {
    const struct {
        std::string mask;
        std::string text;
        bool matches;
    } cases[] = {
        {"*", "C:\\data\\", true},
        {"*", "", true},
        {"?", "", false},
        {"**", "", false},
        {"*\\old\\", "C:\\data\\old\\", true},
        {"*\\old\\", "C:\\data\\OLD\\", false},
        {"*\\old", "C:\\data\\old\\", false},
        {"C:\\*", "C:\\", true},
        {"C:\\?", "C:\\", false},
        {"C:\\d?ta\\", "C:\\data\\", true},
        {"*.*", "C:\\data\\", false},
        {"C:\\data\\", "C:\\data\\", true},
    };
    // As the cases show, * matches even an empty text while ? needs one character, and a trailing
    // backslash in the mask must also be in the text.
    for (const auto& c : cases)
        EXPECT_EQ(MaskMatches(c.mask, c.text), c.matches) << c.mask << " / " << c.text;
}

TEST(MaskMatches, BlankMaskIsAnError) {
    try {
        MaskMatches("", "C:\\");
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Search string cannot be blank");
    }
}

} // namespace
} // namespace tavelin
