#include "run/RunLog.h"

#include "platform/FileReplacement.h"
#include "run/RunTexts.h"

namespace tavelin {

void SaveRunLog(const RunLogLines& FLog, const std::string& logFilePath, RunWindow& window) {
    bool saved = false;
    try {
        FileReplacement file(logFilePath);
        FLog.ForEachLine([&file](std::string_view line) {
            file.Write(line);
            file.Write("\r\n");
        });
        saved = file.Commit();
    } catch (const std::exception&) {
    }
    if (!saved) {
        window.SetCaption(kSaveFailed);
    }
}

} // namespace tavelin
