#include "run/FileStep.h"

#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "run/RunServices.h"

namespace tavelin {

namespace {

FileStepResult failedAt(StepStage stage, SystemStatus status) {
    return {status, stage};
}

SystemStatus changeOf(const TStringList& list, std::size_t index, ListedFile& file,
                      FileChange change) {
    switch (change) {
    case FileChange::Compress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::Default);
    case FileChange::Decompress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::None);
    case FileChange::None:
        break;
    }
    return {};
}

} // namespace

FileStepResult RunFileStep(const TStringList& list, std::size_t index, FileChange change,
                           const FileStepObserver& observer) {
    const TCustomSearchRecObj& record = *list.Objects(index);
    SystemResult<ListedFile> file = list.OpenListed(index, record.ListedIdentity);
    if (observer.opened)
        observer.opened(file.Status());
    if (!file.Succeeded())
        return failedAt(StepStage::Opening, file.Status());

    const std::uint32_t listedAttributes = record.ListedAttributes;
    const bool readOnly = (listedAttributes & faReadOnly) != 0;
    if (readOnly) {
        if (const SystemStatus cleared = file.Value().SetAttributes(listedAttributes & ~faReadOnly);
            cleared.Failed())
            return failedAt(StepStage::ClearingReadOnly, cleared);
    }
    if (observer.ready)
        observer.ready();
    const SystemStatus changed = changeOf(list, index, file.Value(), change);
    // The file ends its step with the attributes it was listed with, also
    // when the change failed.
    const SystemStatus restored =
        readOnly ? file.Value().SetAttributes(listedAttributes) : SystemStatus();
    if (changed.Failed())
        return failedAt(StepStage::Changing, changed);
    if (restored.Failed())
        return failedAt(StepStage::RestoringReadOnly, restored);
    return {};
}

} // namespace tavelin
