#include "platform/posix/MountCompression.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tavelin::posix
