#include "run/RunLog.h"

#include "platform/FileReplacement.h"
#include "run/RunTexts.h"

namespace tavelin {

void SaveRunLog(const RunLogLines& FLog, const std::string& logFilePath, RunWindow& window) {
    bool saved = false;
    try {
        FileReplacement file(logFilePath);
        SystemStatus written;
        FLog.ForEachLine([&file, &written](std::string_view line) {
            if (written.Succeeded())
                written = file.Write(line);
            if (written.Succeeded())
                written = file.Write("\r\n");
        });
        saved = written.Succeeded() && file.Commit().Succeeded();
    } catch (const std::exception&) {
    }
    if (!saved) {
        window.SetCaption(kSaveFailed);
    }
}

} // namespace tavelin
