#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::test::wine {

// What Wine offers beyond Windows: the host system's files and programs.
// Wine cannot make links to folders itself, but shows the host's as such.

// True when the program runs under Wine.
bool RunsUnderWine();

// The host's path of the entry; empty where there is no host (Windows).
std::optional<std::string> HostPath(const std::filesystem::path& entry);

// The Windows path of the host's file; empty where there is no host.
std::optional<std::filesystem::path> WindowsPath(const std::string& hostPath);

// Starts a host program such as "/bin/ln" with the arguments. Wine gives no
// handle that tells when a host program has ended, so callers wait for its
// effect. Throws when it cannot be started.
void StartHostProgram(const char* program, const std::vector<std::string>& arguments);

} // namespace tavelin::test::wine
