/*
 * Tests how PathDirPart and PathNamePart split a path at its last backslash or colon. The
 * directory part keeps that separator, and a path with neither gives an empty directory part.
 * UTF-8 bytes pass through unchanged.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

struct SplitCase {
    std::string path;
    std::string dirPart;
    std::string namePart;
};

TEST(PathParts, SplitAtTheLastBackslashOrColon) {
    // In "sub\\a:b" the colon is the last separator, so the split falls after it: "sub\\a:" and
    // "b".
    const SplitCase cases[] = {
        {"C:\\*", "C:\\", "*"},
        {"C:*", "C:", "*"},
        {"C:\\home\\ann\\*.txt", "C:\\home\\ann\\", "*.txt"},
        {"C:\\home\\", "C:\\home\\", ""},
        {"sub\\a:b", "sub\\a:", "b"},
        {"*.*", "", "*.*"},
        {"", "", ""},
        {"\xC3\xA9t\xC3\xA9\\n\xC3\xA4me", "\xC3\xA9t\xC3\xA9\\", "n\xC3\xA4me"},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(PathDirPart(c.path), c.dirPart) << c.path;
        EXPECT_EQ(PathNamePart(c.path), c.namePart) << c.path;
    }
}

} // namespace
} // namespace tavelin
