#include "run/RunLog.h"

#include "platform/FileReplacement.h"
#include "platform/InterruptedRuns.h"
#include "platform/SystemError.h"
#include "run/PrintableText.h"
#include "run/RunTexts.h"

namespace tavelin {

void AddRepairedFiles(RunLogLines& FLog) {
    for (const std::string& path : TakeRepairedFiles()) {
        std::string shown;
        AppendPrintable(shown, path);
        FLog.AddJoined(kRepairedAfterInterruptedRun, shown);
    }
}

std::optional<std::string> SaveRunLog(const RunLogLines& FLog, const std::string& logFilePath,
                                      RunWindow& window) {
    std::optional<std::string> failure;
    try {
        FileReplacement file(logFilePath);
        SystemStatus written;
        FLog.ForEachLine([&file, &written](std::string_view line) {
            if (written.Succeeded())
                written = file.Write(line);
            if (written.Succeeded())
                written = file.Write("\r\n");
        });
        if (written.Succeeded())
            written = file.Commit();
        if (written.Failed()) {
            failure = SystemErrorText(written.Code());
            if (failure->empty())
                failure = "error " + std::to_string(written.Code());
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        window.SetCaption(kSaveFailed);
    }
    return failure;
}

} // namespace tavelin
