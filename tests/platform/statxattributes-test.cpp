/*
 * Checks two statx converters: AttributeWordFromStatx, which turns an entry's statx record and
 * last name part into an attribute word, and FileTimeFromStatx, which turns stx_mtime into a count
 * of 100-nanosecond intervals. Attribute cases use real entries made in a temporary folder plus a
 * few system paths, while time cases fill a zeroed record by hand.
 */
#include "platform/FileAttributes.h"
#include "platform/posix/StatxAttributes.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace tavelin::posix {
namespace {

namespace fs = std::filesystem;

// Reads with AT_SYMLINK_NOFOLLOW so a link is described as itself, not as its target, and passes
// only the last name part, on which hiding by a leading dot is judged.
std::uint32_t attributesOf(const fs::path& entry) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, kStatxMask, &status), 0) << entry;
    return AttributeWordFromStatx(status, entry.filename().string());
}

TEST(AttributeWordFromStatx, DescribesTheEntryItself) {
    const test::TempDir root;
    const fs::path& at = root.path();
    test::WriteFile(at / "plain", "x");
    test::WriteFile(at / "readonly", "x");
    fs::permissions(at / "readonly", fs::perms(0444));
    test::WriteFile(at / "groupwritable", "x");
    // The owner may only read but the group may write, and the expected word is 0, unlike 0444, so
    // read-only is not decided by the owner's bits alone.
    fs::permissions(at / "groupwritable", fs::perms(0460));
    test::WriteFile(at / ".hidden", "x");
    fs::create_directory(at / "folder");
    fs::create_directory(at / ".hiddenfolder");
    ASSERT_EQ(mkfifo((at / "fifo").c_str(), 0644), 0);
    fs::create_symlink("plain", at / "link");
    fs::create_directory_symlink("folder", at / "folderlink");

    const struct {
        fs::path entry;
        std::uint32_t attributes;
    } cases[] = {
        {at / "plain", 0},
        {at / "readonly", faReadOnly},
        {at / "groupwritable", 0},
        {at / ".hidden", faHidden},
        {at / "folder", faDirectory},
        {at / ".hiddenfolder", faDirectory | faHidden},
        {at / "fifo", faSysFile},
        {at / "link", faSysFile | faReparsePoint},
        {at / "folderlink", faSysFile | faReparsePoint},
        {"/proc", faDirectory | faReadOnly | faReparsePoint}, // another file system mounted here
        {"/dev/null", faSysFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributesOf(c.entry), c.attributes) << c.entry;
}

TEST(AttributeWordFromStatx, DotAndDotDotAreNotHidden) {
    const test::TempDir root;
    // The name passed on is "." or "..", which must not count as hidden despite its leading dot.
    EXPECT_EQ(attributesOf(root.path() / "."), faDirectory);
    EXPECT_EQ(attributesOf(root.path() / ".."), faDirectory);
}

TEST(FileTimeFromStatx, CountsFrom1601AndHoldsTimesBeyondTheRange) {
    // Zero seconds maps to 11644473600 s times 10^7; nanoseconds are cut to 100-ns units, so 1 s
    // 999999999 ns gives 116444736010000000 + 9999999. 922337203685 s would need about 9.34e18,
    // above the int64 range, so it clamps to kMax.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        std::int64_t fileTime;
    } cases[] = {
        {0, 0, 116444736000000000},
        {1, 999999999, 116444736019999999},
        {-11644473600, 0, 0},
        {-11644473601, 0, -10000000},
        {946684800, 100, 125911584000000001},
        {kMax, 0, kMax},
        {kMin, 0, kMin},
        {922337203685, 0, kMax},
    };
    // Only stx_mtime is set; the rest of the record stays zero.
    for (const auto& c : cases) {
        struct statx status {};
        status.stx_mtime.tv_sec = c.seconds;
        status.stx_mtime.tv_nsec = c.nanoseconds;
        EXPECT_EQ(FileTimeFromStatx(status).AsInt64(), c.fileTime) << c.seconds;
    }
}

} // namespace
} // namespace tavelin::posix
