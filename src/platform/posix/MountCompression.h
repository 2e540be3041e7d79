#pragma once

#include <cstdint>
#include <string_view>

namespace tavelin::posix {

// btrfs's compression algorithms, numbered as its ioctls number them.
enum class BtrfsAlgorithm : std::uint32_t { Zlib = 1, Lzo = 2, Zstd = 3 };

// The algorithm a btrfs mount's option list names with compress= or
// compress-force=; zstd when it names none.
BtrfsAlgorithm AlgorithmFromMountOptions(std::string_view options);

// The algorithm of the mount with this id (statx's mount id), read from
// /proc/self/mountinfo; zstd when the mount names none or cannot be found.
// What was read is kept until the mount table changes; while kept, the table
// stays open, one descriptor for the whole process.
BtrfsAlgorithm MountDefaultAlgorithm(std::uint64_t mountId);

} // namespace tavelin::posix
