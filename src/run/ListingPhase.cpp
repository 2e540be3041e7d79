/*
 * Runs the listing phase. It shows and logs that the list is being built, then gathers each path
 * mask in turn into the one list with the run's filters and stop poll, and logs every folder it
 * could not search. A stopped or failed gather ends the loop early. An exception from any step is
 * caught and shown with the system's last error text. Either way the caller gets true and skips
 * the pass.
 */
#include "run/ListingPhase.h"

#include "filelist/GatherFileList.h"
#include "platform/FileAttributes.h"
#include "platform/SystemError.h"
#include "run/ListingFunctions.h"
#include "run/PrintableText.h"
#include "run/RunLog.h"
#include "run/RunTexts.h"

namespace tavelin {

namespace {

constexpr auto kEveryAttribute = static_cast<std::int32_t>(faAnyFile);
constexpr TGatherOptions kListOptions = lfFullPaths | lfRecurse | lfAttachInfo;

void ShowAndLog(RunWindow& window, RunLogLines& FLog, std::string_view caption,
                std::string_view status) {
    window.SetCaption(caption);
    window.SetStatusText(status);
    FLog.AddJoined(caption, status);
}

// A folder the listing could not search leaves its files unchanged: each
// gets a line, so that no file is skipped without a word.
void LogUnsearchedFolders(const TStringList& FileList, RunLogLines& FLog) {
    // Both strings are reused across folders and cleared or reassigned each time, so no text
    // carries over from one folder's line to the next.
    std::string path;
    std::string line;
    for (const FolderTree::Unsearched& folder : FileList.Folders().UnsearchedFolders()) {
        path.clear();
        FileList.Folders().AppendPath(folder.folder, path);
        line.assign(kFolderError).append(SystemErrorText(folder.code)).append(kLogSeparator);
        AppendPrintable(line, path);
        FLog.Add(line);
    }
}

} // namespace

bool ListingFailed(std::span<const std::string> pathMasks, TStringList& FileList, RunWindow& window,
                   RunLogLines& FLog) {
    try {
        ShowAndLog(window, FLog, kBuildingFileList, kWaiting);
        bool listed = true;
        for (const std::string& pathMask : pathMasks) {
            listed = GatherFileList(pathMask, kEveryAttribute, FileList, TAttrMatchMode::mmCustom,
                                    kListOptions, "", RunFileFilter, RunStopPoll, RunFolderFilter);
            if (!listed)
                break;
        }
        // This runs before the result is checked, so even a stopped or failed listing names the
        // folders it could not search.
        LogUnsearchedFolders(FileList, FLog);
        if (listed) {
            return false;
        }
        ShowAndLog(window, FLog, kListingFailed, kWaiting);
    } catch (const std::exception&) {
        window.SetCaption(kListingFailed);
        const std::string status = kWindowsErrorPrefix + SystemErrorText(LastSystemError());
        window.SetStatusText(status);
        FLog.AddJoined(kListingFailed, status);
    }
    return true;
}

} // namespace tavelin
