/*
 * Tests how btrfs compression settings and the inline size are read from a mount's option text,
 * and how MountCompressionOf looks them up by mount id. The parsing tests run on strings alone.
 * The lookup tests create real btrfs and ext4 loop mounts and skip when that is not possible. The
 * remount test checks that a kept result follows a change of options.
 */
#include "platform/posix/MountCompression.h"
#include "support/BtrfsMount.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

namespace tavelin::posix {
namespace {

// compress-force is read like compress. The level follows the colon and is 0 when missing or not a
// number, as "zstd:x" gives Zstd at level 0. Text "compress=lzo" inside the subvol value is not an
// option of its own, so it gives Zstd, 0.
TEST(AlgorithmFromMountOptions, ReadsTheCompressOptionElseZstdAtItsDefaultLevel) {
    const struct {
        const char* options;
        BtrfsAlgorithm algorithm;
        int level;
    } cases[] = {
        {"rw,compress=zstd:3,discard=async,space_cache=v2,subvolid=5,subvol=/",
         BtrfsAlgorithm::Zstd, 3},
        {"rw,compress=lzo,space_cache=v2", BtrfsAlgorithm::Lzo, 0},
        {"rw,compress=zlib:9", BtrfsAlgorithm::Zlib, 9},
        {"rw,compress-force=zlib:3,ssd", BtrfsAlgorithm::Zlib, 3},
        {"rw,compress-force=lzo", BtrfsAlgorithm::Lzo, 0},
        {"rw,compress=zstd:-5", BtrfsAlgorithm::Zstd, -5},
        {"rw,compress=zstd:x", BtrfsAlgorithm::Zstd, 0},
        {"rw,space_cache=v2,subvol=/compress=lzo", BtrfsAlgorithm::Zstd, 0},
        {"rw,ssd,space_cache=v2", BtrfsAlgorithm::Zstd, 0},
        {"", BtrfsAlgorithm::Zstd, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlgorithmFromMountOptions(c.options), c.algorithm) << c.options;
        EXPECT_EQ(LevelFromMountOptions(c.options), c.level) << c.options;
    }
}

// A k suffix counts kibibytes, so "3k" gives 3 × 1024 = 3072. An explicit 0 is kept, while an
// unreadable value or a missing option gives 2048.
TEST(MaxInlineFromMountOptions, ReadsBytesOrKibibytesElse2048) {
    const struct {
        const char* options;
        std::uint64_t bytes;
    } cases[] = {
        {"rw,compress=zstd:3,space_cache=v2", 2048},
        {"rw,max_inline=0,compress=zstd", 0},
        {"rw,max_inline=4096", 4096},
        {"rw,max_inline=3k", 3072},
        {"rw,max_inline=x", 2048},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaxInlineFromMountOptions(c.options), c.bytes) << c.options;
}

std::uint64_t mountIdOf(const std::filesystem::path& path) {
    struct statx status {};
    // STATX_MNT_ID asks statx for the id of the mount that holds the path, the key
    // MountCompressionOf takes.
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &status), 0);
    return status.stx_mnt_id;
}

BtrfsAlgorithm algorithmOf(std::uint64_t mountId) {
    const std::optional<MountCompression> mount = MountCompressionOf(mountId);
    EXPECT_TRUE(mount && mount->btrfs);
    // Falls back to Zstd when the lookup fails, after the expectation above has recorded the
    // failure.
    return mount ? mount->algorithm : BtrfsAlgorithm::Zstd;
}

TEST(MountCompressionOf, TellsBtrfsFromOtherFileSystemsAndUnknownMounts) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    const auto ext4 = test::LoopMount::Create("ext4", "", test::kDefaultImageBytes, &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(ext4, whyNot);

    const std::optional<MountCompression> onBtrfs = MountCompressionOf(mountIdOf(btrfs->path()));
    ASSERT_TRUE(onBtrfs);
    EXPECT_TRUE(onBtrfs->btrfs);
    EXPECT_EQ(onBtrfs->algorithm, BtrfsAlgorithm::Zstd);
    const std::optional<MountCompression> onExt4 = MountCompressionOf(mountIdOf(ext4->path()));
    ASSERT_TRUE(onExt4);
    // A mount that is not btrfs still gives a value, with btrfs false.
    EXPECT_FALSE(onExt4->btrfs);
    // UINT64_MAX names no mount, so the lookup gives nothing.
    EXPECT_FALSE(MountCompressionOf(UINT64_MAX));
}

// What was read of a mount is kept, but a remount can change its options.
TEST(MountCompressionOf, FollowsRemounts) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("compress=lzo", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    const std::uint64_t mountId = mountIdOf(btrfs->path());
    EXPECT_EQ(algorithmOf(mountId), BtrfsAlgorithm::Lzo);

    const struct {
        const char* options;
        BtrfsAlgorithm algorithm;
    } remounts[] = {
        {"compress=zlib:5", BtrfsAlgorithm::Zlib},
        {"compress=no", BtrfsAlgorithm::Zstd},
        {"compress-force=lzo", BtrfsAlgorithm::Lzo},
    };
    for (const auto& remount : remounts) {
        ASSERT_EQ(mount(nullptr, btrfs->path().c_str(), nullptr, MS_REMOUNT, remount.options), 0)
            << remount.options;
        // Each remount is read twice, so the second read, which may come from what was kept, must
        // also show the new options. "compress=no" is expected to read as Zstd.
        EXPECT_EQ(algorithmOf(mountId), remount.algorithm) << remount.options;
        EXPECT_EQ(algorithmOf(mountId), remount.algorithm) << remount.options;
    }
}

} // namespace
} // namespace tavelin::posix
