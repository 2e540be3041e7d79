/*
 * Reads the record file "calls" in the object's folder. calls returns its lines, count counts the
 * exact matches, and waitForCalls polls every 10 ms for up to ten seconds, since the recording
 * programs may write after the test's call returns.
 */
#include "support/RecordingPrograms.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace tavelin::test {

std::vector<std::string> RecordingPrograms::calls() const {
    std::vector<std::string> lines;
    // A missing record file gives a failed stream and so no lines.
    std::ifstream record(m_folder.path() / "calls", std::ios::binary);
    for (std::string line; std::getline(record, line);)
        lines.push_back(line);
    return lines;
}

int RecordingPrograms::count(const std::string& call) const {
    const std::vector<std::string> lines = calls();
    return static_cast<int>(std::count(lines.begin(), lines.end(), call));
}

std::vector<std::string> RecordingPrograms::waitForCalls(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> lines = calls();
    // At the deadline it returns what is there, possibly fewer than count lines, leaving the check
    // to the caller.
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = calls();
    }
    return lines;
}

} // namespace tavelin::test
