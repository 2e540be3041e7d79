#pragma once

#include <cstdint>
#include <filesystem>

namespace tavelin::bench {

// The run benchmarks' mixed tree: kMixedTreeFiles files of compressible text
// of four kinds (log lines, comma-separated figures, records in braces,
// prose-like words), different in every file, spread over kMixedTreeFolders
// folders d0, d1 ... as file-N.txt; every 100th file 1 to 6 MB, the others
// 2 KB to 82 KB, about 630 MB in all.
inline constexpr int kMixedTreeFiles = 8000;
inline constexpr int kMixedTreeFolders = 40;

// Writes the tree into folder (made when missing) and gives its bytes.
std::uint64_t WriteMixedTree(const std::filesystem::path& folder);

// The path of one of the tree's files.
std::filesystem::path MixedTreeFile(const std::filesystem::path& folder, int file);

} // namespace tavelin::bench
