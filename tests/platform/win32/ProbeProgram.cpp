/*
 * Helpers for tests that start the probe program: locate it beside the running test executable,
 * poll for the report it writes, and set an environment variable for a scope.
 */
#include "ProbeProgram.h"

#include <fstream>
#include <windows.h>

namespace tavelin::test {

std::filesystem::path ProbeProgramPath() {
    std::wstring self(32768, L'\0');
    // 32768 wide characters is the longest extended path; the string is then cut to the length the
    // call returns.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path() / L"platform-probe.exe";
}

std::optional<ProbeReport> WaitForProbeReport(const std::filesystem::path& file) {
    // Polls every 10 ms; the report is read as soon as the file can be opened.
    for (int waited = 0; waited < 1000; ++waited) {
        std::ifstream report(file, std::ios::binary);
        if (report) {
            ProbeReport lines;
            std::getline(report, lines.commandLine);
            std::getline(report, lines.exeDir);
            std::getline(report, lines.firstParameter);
            return lines;
        }
        Sleep(10);
    }
    return std::nullopt;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const std::wstring& value)
    : m_name(name) {
    std::wstring old(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    // Zero, or a length that did not fit the buffer, leaves m_old empty, so the destructor removes
    // the variable rather than restoring a value.
    if (length > 0 && length < old.size()) {
        old.resize(length);
        m_old = old;
    }
    SetEnvironmentVariableW(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    SetEnvironmentVariableW(m_name.c_str(), m_old ? m_old->c_str() : nullptr);
}

} // namespace tavelin::test
