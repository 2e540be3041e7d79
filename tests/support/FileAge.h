#pragma once

#include <filesystem>

namespace tavelin::test {

// Sets the entry's last-write time (a symbolic link's own) this many days
// (24-hour periods) before now; throws on failure.
void SetAgeInDays(const std::filesystem::path& entry, double days);

} // namespace tavelin::test
