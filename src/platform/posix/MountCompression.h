#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelin::posix {

// btrfs's compression algorithms, numbered as its ioctls number them.
enum class BtrfsAlgorithm : std::uint32_t { Zlib = 1, Lzo = 2, Zstd = 3 };

// The algorithm a btrfs mount's option list names with compress= or
// compress-force=; zstd when it names none.
BtrfsAlgorithm AlgorithmFromMountOptions(std::string_view options);

// The level that option names after a colon ("compress=zstd:5"); 0, the
// algorithm's default, when it names none.
int LevelFromMountOptions(std::string_view options);

// The max_inline= option's bytes ("max_inline=4k" too); btrfs's 2048 when
// the options name none.
std::uint64_t MaxInlineFromMountOptions(std::string_view options);

// What the mount table says of a mount's compression.
struct MountCompression {
    // Only btrfs compresses files on request.
    bool btrfs = false;
    // What its options name; zstd when they name none.
    BtrfsAlgorithm algorithm = BtrfsAlgorithm::Zstd;
    // 0: the algorithm's default.
    int level = 0;
    std::uint64_t maxInline = 2048;
};

// The mount with this id (statx's mount id), read from /proc/self/mountinfo;
// nothing when the table does not show it. What was read is kept until the
// mount table changes; while kept, the table stays open, one descriptor for
// the whole process.
std::optional<MountCompression> MountCompressionOf(std::uint64_t mountId);

} // namespace tavelin::posix
