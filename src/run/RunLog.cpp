#include "run/RunLog.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "run/RunTexts.h"

#include <fstream>

namespace tavelin {

namespace {

bool WriteLogFile(const std::vector<std::string>& lines, const std::string& logFilePath) {
    const auto systemPath = SystemPath(logFilePath);
    if (!systemPath) {
        return false;
    }
    std::ofstream file(*systemPath, std::ios::binary | std::ios::trunc);
    for (const auto& line : lines) {
        file.write(line.data(), static_cast<std::streamsize>(line.size()));
        file.write("\r\n", 2);
    }
    file.close();
    return !file.fail();
}

} // namespace

void AddLogLine(std::vector<std::string>& log, std::string_view first, std::string_view second) {
    std::string line;
    line.reserve(first.size() + sizeof(kLogSeparator) - 1 + second.size());
    line.append(first).append(kLogSeparator).append(second);
    log.push_back(std::move(line));
}

void SaveRunLog(const std::vector<std::string>& FLog, const std::string& logFilePath,
                RunWindow& window) {
    try {
        // The old file goes first; whether that worked matters not, the write decides.
        DeleteFileAt(logFilePath);
    } catch (const std::exception&) {
    }
    bool saved = false;
    try {
        saved = WriteLogFile(FLog, logFilePath);
    } catch (const std::exception&) {
    }
    if (!saved) {
        window.SetCaption(kSaveFailed);
    }
}

} // namespace tavelin
