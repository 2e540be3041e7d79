#pragma once

#include <filesystem>

namespace tavelin::test {

// What both systems show of a read-only file.
inline constexpr std::filesystem::perms kReadOnly = std::filesystem::perms(0444);

// The file's permission bits, which both systems show.
inline std::filesystem::perms PermissionsOf(const std::filesystem::path& file) {
    return std::filesystem::status(file).permissions() & std::filesystem::perms::mask;
}

} // namespace tavelin::test
