/*
 * Checks that SystemErrorText returns the system's message for known errno values, 0 included, and
 * an empty string for codes without one, even codes too large for a positive int.
 */
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tavelin {
namespace {

TEST(SystemErrorText, GivesTheSystemsTextOrNothing) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(SystemErrorText(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(SystemErrorText(0), "Success");
    EXPECT_EQ(SystemErrorText(99999), "");
    EXPECT_EQ(SystemErrorText(0xFFFFFFFFu), "");
    EXPECT_EQ(SystemErrorText(0x80000000u), "");
}

} // namespace
} // namespace tavelin
