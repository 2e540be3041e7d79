#pragma once

#include <filesystem>
#include <string_view>

namespace tavelin::test {

// Creates or replaces the file with exactly these bytes; throws on failure.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// Appends these bytes to the file; throws on failure.
void AppendToFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace tavelin::test
