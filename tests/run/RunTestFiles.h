#pragma once

#include "run/RunLogLines.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::test {

// The file's bytes, exactly; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// A run log of these lines.
RunLogLines LogOf(const std::vector<std::string>& lines);

// The lines the pass logged for the file at programPath, in order and
// without their numbers: "Compressing... - C:\\path", "ERROR: ... - C:\\path".
std::vector<std::string> PassLinesFor(const std::vector<std::string>& log,
                                      const std::string& programPath);

} // namespace tavelin::test
