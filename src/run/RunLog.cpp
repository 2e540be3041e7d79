#include "run/RunLog.h"

#include "platform/FileReplacement.h"
#include "run/RunTexts.h"

namespace tavelin {

void AddLogLine(std::vector<std::string>& log, std::string_view first, std::string_view second) {
    std::string line;
    line.reserve(first.size() + sizeof(kLogSeparator) - 1 + second.size());
    line.append(first).append(kLogSeparator).append(second);
    log.push_back(std::move(line));
}

void SaveRunLog(const std::vector<std::string>& FLog, const std::string& logFilePath,
                RunWindow& window) {
    bool saved = false;
    try {
        FileReplacement file(logFilePath);
        for (const std::string& line : FLog) {
            file.Write(line);
            file.Write("\r\n");
        }
        saved = file.Commit();
    } catch (const std::exception&) {
    }
    if (!saved) {
        window.SetCaption(kSaveFailed);
    }
}

} // namespace tavelin
