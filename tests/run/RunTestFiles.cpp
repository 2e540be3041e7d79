/*
 * Helpers for run tests. They read a file's raw bytes, save a log built from given lines through
 * SaveRunLog, and pick one file's pass lines out of a log.
 */
#include "RunTestFiles.h"

#include "run/RunLog.h"

#include <fstream>
#include <sstream>

namespace tavelin::test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::optional<std::string> SaveLogOf(const std::vector<std::string>& lines,
                                     const std::string& logFilePath, RunWindow& window) {
    RunLogLines log;
    for (const std::string& line : lines)
        log.Add(line);
    return SaveRunLog(log, logFilePath, window);
}

std::vector<std::string> PassLinesFor(const std::vector<std::string>& log,
                                      const std::string& programPath) {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
        if (line.starts_with("(") && line.ends_with(" - " + programPath)) {
            // Keeps what follows the first ") ", so "(0/2) Compressing... - C:\a" becomes
            // "Compressing... - C:\a".
            lines.push_back(line.substr(line.find(") ") + 2));
        }
    }
    return lines;
}

} // namespace tavelin::test
