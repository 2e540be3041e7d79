#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::test {

// The file's bytes, exactly; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Puts a program of this name into folder and folder in front of PATH; when
// started it writes its arguments, one per line, to the file record, all at once.
void InstallRecordingProgram(const std::filesystem::path& folder, const std::string& name,
                             const std::filesystem::path& record);

// The lines the pass logged for the file at programPath, in order and
// without their numbers: "Compressing... - C:\\path", "ERROR: ... - C:\\path".
std::vector<std::string> PassLinesFor(const std::vector<std::string>& log,
                                      const std::string& programPath);

// Waits up to ten seconds for the file to appear; true when it did.
bool WaitForFile(const std::filesystem::path& file);

} // namespace tavelin::test
