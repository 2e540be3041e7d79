#include "run/FileStep.h"

#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/ProgramErrors.h"
#include "run/RunServices.h"

namespace tavelin {

namespace {

FileStepResult failedAt(StepStage stage, SystemStatus status) {
    return {status, stage};
}

SystemStatus changeOf(const TStringList& list, std::size_t index, ListedFile& file,
                      FileChange change, DecompressionRoom& room) {
    switch (change) {
    case FileChange::Compress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::Default, room);
    case FileChange::Decompress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::None, room);
    case FileChange::None:
        break;
    }
    return {};
}

} // namespace

FileStepResult RunFileStep(const TStringList& list, std::size_t index, FileChange change,
                           DecompressionRoom& room, const FileStepObserver& observer) {
    // Refused as a file is that has no room: the file is not even opened.
    if (change == FileChange::Decompress && room.DiskFull())
        return failedAt(StepStage::Changing, SystemStatus::Failure(kErrorNoRoomToDecompress));
    const TCustomSearchRecObj& record = *list.Objects(index);
    SystemResult<ListedFile> file = list.OpenListed(index, record.ListedIdentity);
    if (observer.opened)
        observer.opened(file.Status());
    if (!file.Succeeded())
        return failedAt(StepStage::Opening, file.Status());

    const bool readOnly = (record.ListedAttributes & faReadOnly) != 0;
    if (readOnly) {
        if (const SystemStatus cleared = file.Value().ClearReadOnly(); cleared.Failed())
            return failedAt(StepStage::ClearingReadOnly, cleared);
    }
    if (observer.ready)
        observer.ready();
    const SystemStatus changed = changeOf(list, index, file.Value(), change, room);
    if (changed.Failed() && IsDiskFull(changed.Code()))
        room.NoteDiskFull();
    // Read-only is restored whatever the change came to.
    const SystemStatus restored = file.Value().RestoreReadOnly();
    if (changed.Failed())
        return failedAt(StepStage::Changing, changed);
    if (restored.Failed())
        return failedAt(StepStage::RestoringReadOnly, restored);
    return {};
}

} // namespace tavelin
