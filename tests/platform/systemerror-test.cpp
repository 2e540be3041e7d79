/*
 * Checks that TrimmedErrorText strips trailing control characters, blanks and full stops, and that
 * the last system error is kept per thread.
 */
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace tavelin {
namespace {

TEST(TrimmedErrorText, DropsTrailingControlsBlanksAndFullStops) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"Access is denied.\r\n", "Access is denied"},
        {"Done. . \t.", "Done"},
        {"...", ""},
        {"", ""},
        {"a.b", "a.b"},
        {"No way!", "No way!"},
        {std::string("text\0\x01\x1f ", 8), "text"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // bytes above 127 are text, not blanks
        {"  leading kept.", "  leading kept"},
    };
    // Characters are dropped only from the end: interior dots and leading blanks stay, and an
    // embedded NUL is trimmed like any other control.
    for (const auto& c : cases)
        EXPECT_EQ(TrimmedErrorText(c.text), c.trimmed);
}

TEST(LastSystemError, BelongsToTheCallingThread) {
    SetLastSystemError(EACCES);
    std::uint32_t seenInOtherThread = 1;
    std::thread other([&] {
        seenInOtherThread = LastSystemError();
        SetLastSystemError(ENOENT);
    });
    other.join();
    // A fresh thread starts at 0, and its ENOENT does not reach the calling thread.
    EXPECT_EQ(seenInOtherThread, 0u);
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(EACCES));
}

} // namespace
} // namespace tavelin
