#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::test {

// The program platform-probe.exe, built beside the tests: what it writes
// (see platform-probe.cpp) tells how it was started.
std::filesystem::path ProbeProgramPath();

// What the probe wrote, one line each.
struct ProbeReport {
    std::string commandLine;
    std::string exeDir;
    std::string firstParameter;
};

// Waits up to ten seconds for the probe's report to appear at file.
std::optional<ProbeReport> WaitForProbeReport(const std::filesystem::path& file);

// Sets an environment variable of this process (which started programs
// inherit) for the object's life, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::optional<std::wstring> m_old;
};

} // namespace tavelin::test
