/*
 * Checks that EOSError keeps its code and builds its message from the system's text for that code,
 * and that each of the program's error types can be caught as Exception.
 */
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tavelin {
namespace {

TEST(EOSError, CarriesTheCodeAndTheSystemsText) {
    const struct {
        std::uint32_t code;
        const char* message;
    } cases[] = {
        {ENOENT, "System Error.  Code: 2.\nNo such file or directory"},
        {EACCES, "System Error.  Code: 13.\nPermission denied"},
        {EOPNOTSUPP, "System Error.  Code: 95.\nOperation not supported"},
        {0, "A call to an OS function failed"},
        {99999, "System Error.  Code: 99999.\n"},
    };
    // Code 0 gives a generic message without a code. An unknown code such as 99999 keeps the
    // prefix, followed by empty system text.
    for (const auto& c : cases) {
        const EOSError error(c.code);
        EXPECT_EQ(error.ErrorCode(), c.code);
        EXPECT_STREQ(error.what(), c.message);
    }
}

TEST(EOSError, IsCaughtAsTheProgramsException) {
    // EXPECT_THROW with the base type passes only if each thrown type can be caught as Exception.
    EXPECT_THROW(throw EOSError(ENOENT), Exception);
    EXPECT_THROW(throw EConvertError("x"), Exception);
    EXPECT_THROW(throw EJclInvalidArgument("x"), Exception);
    EXPECT_THROW(throw EJclDateTimeError("x"), Exception);
}

} // namespace
} // namespace tavelin
