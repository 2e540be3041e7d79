/*
 * Checks that SystemErrorText gives the system's message for a code, trimmed, or an empty string
 * for a code with no message, and how EOSError builds its message from the code and that text.
 */
#include "platform/Errors.h"
#include "platform/SystemError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

using ::testing::AnyOf;

// The texts are the system's own: Wine's, or those of Windows in English.
TEST(Win32SystemErrorText, GivesTheSystemsTextTrimmedOrNothing) {
    // AnyOf accepts either Wine's short text or the English Windows text.
    EXPECT_THAT(SystemErrorText(ERROR_FILE_NOT_FOUND),
                AnyOf("File not found", "The system cannot find the file specified"));
    EXPECT_THAT(SystemErrorText(ERROR_ACCESS_DENIED), AnyOf("Access denied", "Access is denied"));
    EXPECT_THAT(SystemErrorText(ERROR_SHARING_VIOLATION),
                AnyOf("Sharing violation",
                      "The process cannot access the file because it is being used by another "
                      "process"));
    EXPECT_THAT(SystemErrorText(ERROR_NOT_SUPPORTED),
                AnyOf("Request not supported", "The request is not supported"));
    // ERROR_STOPPED_ON_SYMLINK, the code of a link refused, which Wine lacks.
    EXPECT_EQ(SystemErrorText(681), "The create operation stopped after reaching a symbolic link");
    EXPECT_THAT(SystemErrorText(0), AnyOf("Success", "The operation completed successfully"));
    // Codes with no message give an empty string, not a generic text.
    EXPECT_EQ(SystemErrorText(99999), "");
    EXPECT_EQ(SystemErrorText(0xFFFFFFFFu), "");
}

TEST(Win32SystemErrorText, EOSErrorCarriesTheCodeAndTheText) {
    const EOSError error(ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    // The message is the fixed prefix with the code, a newline and the text; for 99999 the text is
    // empty, so it ends at the newline.
    EXPECT_EQ(error.what(), "System Error.  Code: 5.\n" + SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_STREQ(EOSError(99999).what(), "System Error.  Code: 99999.\n");
    // Code 0 gets a fixed message instead of the prefix.
    EXPECT_STREQ(EOSError(0).what(), "A call to an OS function failed");
}

} // namespace
} // namespace tavelin
