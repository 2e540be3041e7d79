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
    for (const auto& c : cases)
        EXPECT_EQ(TrimmedErrorText(c.text), c.trimmed);
}

TEST(SystemErrorText, GivesTheSystemsTextOrNothing) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(SystemErrorText(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(SystemErrorText(0), "Success");
    EXPECT_EQ(SystemErrorText(99999), "");
    EXPECT_EQ(SystemErrorText(0xFFFFFFFFu), "");
    EXPECT_EQ(SystemErrorText(0x80000000u), "");
}

TEST(LastSystemError, BelongsToTheCallingThread) {
    SetLastSystemError(EACCES);
    std::uint32_t seenInOtherThread = 1;
    std::thread other([&] {
        seenInOtherThread = LastSystemError();
        SetLastSystemError(ENOENT);
    });
    other.join();
    EXPECT_EQ(seenInOtherThread, 0u);
    EXPECT_EQ(LastSystemError(), static_cast<std::uint32_t>(EACCES));
}

} // namespace
} // namespace tavelin
