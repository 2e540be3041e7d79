#include "platform/posix/MountCompression.h"
#include "support/BtrfsMount.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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

// What was read of a mount is kept, but a remount can change its options.
TEST(MountDefaultAlgorithm, FollowsRemounts) {
    std::string whyNot;
    const auto btrfs = test::BtrfsMount::Create("compress=lzo", &whyNot);
    TAVELIN_SKIP_WITHOUT_MOUNT(btrfs, whyNot);
    struct statx status {};
    ASSERT_EQ(statx(AT_FDCWD, btrfs->path().c_str(), 0, STATX_MNT_ID, &status), 0);
    EXPECT_EQ(MountDefaultAlgorithm(status.stx_mnt_id), BtrfsAlgorithm::Lzo);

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
        EXPECT_EQ(MountDefaultAlgorithm(status.stx_mnt_id), remount.algorithm) << remount.options;
        EXPECT_EQ(MountDefaultAlgorithm(status.stx_mnt_id), remount.algorithm) << remount.options;
    }
}

} // namespace
} // namespace tavelin::posix
