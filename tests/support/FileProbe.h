#pragma once

// Linux only: probes of files on Linux file systems, btrfs above all.

#include "FileWriting.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::test {

// SHA-256 (lower-case hex) of the bytes the disk holds: the file is synced and
// its cached pages dropped before it is read. Throws std::system_error on failure.
std::string Sha256Uncached(const std::filesystem::path& file);

// SHA-256 (lower-case hex) of the bytes given.
std::string Sha256(std::string_view bytes);

// One extent of a file's data as FIEMAP maps it.
struct Extent {
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::uint64_t length = 0;
    std::uint32_t flags = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// The extents of the file's data once what is pending has been written.
// Throws std::system_error when they cannot be read.
std::vector<Extent> ExtentsOf(const std::filesystem::path& file);

// True when any extent of the file, after a sync, is stored encoded (compressed).
// Throws std::system_error when the extents cannot be read.
bool HasEncodedExtents(const std::filesystem::path& file);

// The btrfs compression types of the file's data extents, as btrfs numbers
// them (0 none, 1 zlib, 2 lzo, 3 zstd). Needs root; throws on failure.
std::set<int> ExtentCompressionTypes(const std::filesystem::path& file);

// The entry's modification time (a symbolic link's own); throws on failure.
struct timespec ModificationTime(const std::filesystem::path& entry);

// Sets the entry's modification time (a symbolic link's own); throws on failure.
void SetModificationTime(const std::filesystem::path& entry, const struct timespec& time);

// Text of the given length that compresses well but is not one repeated byte.
std::string CompressibleText(std::size_t length);

} // namespace tavelin::test
