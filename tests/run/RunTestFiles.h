#pragma once

#include <filesystem>
#include <string>

namespace tavelin::test {

// The file's bytes, exactly; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Puts a program of this name into folder and folder in front of PATH; when
// started it writes its arguments, one per line, to the file record, all at once.
void InstallRecordingProgram(const std::filesystem::path& folder, const std::string& name,
                             const std::filesystem::path& record);

// Waits up to ten seconds for the file to appear; true when it did.
bool WaitForFile(const std::filesystem::path& file);

} // namespace tavelin::test
