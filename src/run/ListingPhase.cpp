#include "run/ListingPhase.h"

#include "filelist/GatherFileList.h"
#include "platform/FileAttributes.h"
#include "platform/SystemError.h"
#include "run/ListingFunctions.h"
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

} // namespace

bool ListingFailed(std::string_view pathMask, TStringList& FileList, RunWindow& window,
                   RunLogLines& FLog) {
    try {
        ShowAndLog(window, FLog, kBuildingFileList, kWaiting);
        if (GatherFileList(pathMask, kEveryAttribute, FileList, TAttrMatchMode::mmCustom,
                           kListOptions, "", RunFileFilter, RunStopPoll)) {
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
