#include "RunTestFiles.h"

#include "support/FileProbe.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavelin::test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void InstallRecordingProgram(const fs::path& folder, const std::string& name,
                             const fs::path& record) {
    fs::create_directories(folder);
    const fs::path program = folder / name;
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part'\nmv '" +
                           record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const char* path = std::getenv("PATH");
    const std::string newPath = folder.string() + (path ? ":" + std::string(path) : "");
    setenv("PATH", newPath.c_str(), 1);
}

std::vector<std::string> PassLinesFor(const std::vector<std::string>& log,
                                      const std::string& programPath) {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        if (line.starts_with("(") && line.ends_with(" - " + programPath)) {
            lines.push_back(line.substr(line.find(") ") + 2));
        }
    }
    return lines;
}

bool WaitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace tavelin::test
