#include "platform/posix/MountCompression.h"
#include "support/BtrfsMount.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

namespace tavelin::posix {
namespace {

TEST(AlgorithmFromMountOptions, ReadsTheCompressOptionElseZstd) {
    const struct {
        const char* options;
        BtrfsAlgorithm algorithm;
    } cases[] = {
        {"rw,compress=zstd:3,discard=async,space_cache=v2,subvolid=5,subvol=/",
         BtrfsAlgorithm::Zstd},
        {"rw,compress=lzo,space_cache=v2", BtrfsAlgorithm::Lzo},
        {"rw,compress=zlib:9", BtrfsAlgorithm::Zlib},
        {"rw,compress-force=zlib:3,ssd", BtrfsAlgorithm::Zlib},
        {"rw,compress-force=lzo", BtrfsAlgorithm::Lzo},
        {"rw,space_cache=v2,subvol=/compress=lzo", BtrfsAlgorithm::Zstd},
        {"rw,ssd,space_cache=v2", BtrfsAlgorithm::Zstd},
        {"", BtrfsAlgorithm::Zstd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlgorithmFromMountOptions(c.options), c.algorithm) << c.options;
}

std::uint64_t mountIdOf(const std::filesystem::path& path) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &status), 0);
    return status.stx_mnt_id;
}

BtrfsAlgorithm algorithmOf(std::uint64_t mountId) {
    const std::optional<MountCompression> mount = MountCompressionOf(mountId);
    EXPECT_TRUE(mount && mount->btrfs);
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
    EXPECT_FALSE(onExt4->btrfs);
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
        EXPECT_EQ(algorithmOf(mountId), remount.algorithm) << remount.options;
        EXPECT_EQ(algorithmOf(mountId), remount.algorithm) << remount.options;
    }
}

} // namespace
} // namespace tavelin::posix
