/*
 * Builds and saves the run log. Files repaired after interrupted runs are logged first.
 * BeginRunLog tries to open the log's file at the start and hands it to the lines only when it is
 * writing. SaveRunLog commits that file, or makes one at the end if none was begun.
 */
#include "run/RunLog.h"

#include "platform/FileReplacement.h"
#include "platform/InterruptedRuns.h"
#include "platform/SystemError.h"
#include "run/PrintableText.h"
#include "run/RunTexts.h"

#include <memory>

namespace tavelin {

void AddRepairedFiles(RunLogLines& FLog) {
    for (const std::string& path : TakeRepairedFiles()) {
        std::string shown;
        AppendPrintable(shown, path);
        FLog.AddJoined(kRepairedAfterInterruptedRun, shown);
    }
}

void BeginRunLog(RunLogLines& FLog, const std::string& logFilePath) {
    try {
        auto file =
            std::make_unique<FileReplacement>(logFilePath, FileReplacement::Naming::UnnamedOnly);
        if (file->Writing())
            FLog.WriteTo(std::move(file));
    } catch (const std::exception&) {
        // Half begun, it is discarded.
        FLog.TakeFile();
    }
}

std::optional<std::string> SaveRunLog(RunLogLines& FLog, const std::string& logFilePath,
                                      RunWindow& window) {
    std::optional<std::string> failure;
    try {
        std::unique_ptr<FileReplacement> file = FLog.TakeFile();
        // With no file from BeginRunLog, one is made now with default naming, passed through
        // WriteTo and taken back before the commit.
        if (!file) {
            FLog.WriteTo(std::make_unique<FileReplacement>(logFilePath));
            file = FLog.TakeFile();
        }
        const SystemStatus written = file->Commit();
        if (written.Failed()) {
            failure = SystemErrorText(written.Code());
            // An error code with no system text still yields a failure, shown as "error" and its
            // number.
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
