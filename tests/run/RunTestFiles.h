#pragma once

#include "run/RunWindow.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::test {

// The file's bytes, exactly; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Saves a run log of these lines as a run's end does.
std::optional<std::string> SaveLogOf(const std::vector<std::string>& lines,
                                     const std::string& logFilePath, RunWindow& window);

// The lines the pass logged for the file at programPath, in order and
// without their numbers: "Compressing... - C:\\path", "ERROR: ... - C:\\path".
std::vector<std::string> PassLinesFor(const std::vector<std::string>& log,
                                      const std::string& programPath);

} // namespace tavelin::test
