#include "run/FileStep.h"

#include "platform/EstimateSampling.h"
#include "platform/FileAttributes.h"
#include "platform/ListedFile.h"
#include "platform/ProgramErrors.h"
#include "run/DiskUsageTally.h"
#include "run/RunServices.h"

#include <optional>

namespace tavelin {

namespace {

// A run decides whether a file would shrink from this many units spread over
// it (2 MiB on btrfs): compressing all of it first would double the work on
// every file that is then compressed anyway. A dry run estimates in full.
constexpr std::uint64_t kSkipDecisionUnits = 16;

FileStepResult failedAt(StepStage stage, SystemStatus status) {
    return {status, stage};
}

// A dry run's figures for the file after its change: compressed as estimated,
// or decompressed into as many whole blocks as it refers to.
DiskUsage usageAfter(FileChange change, const DiskUsage& before,
                     const std::optional<CompressionEstimate>& estimate) {
    if (change == FileChange::Compress && estimate)
        return {estimate->estimatedDiskBytes, estimate->uncompressedDiskBytes,
                estimate->logicalBytes, before.approximate};
    const std::uint64_t blocks = RoundUpToAllocation(before.logicalBytes);
    return {blocks, blocks, before.logicalBytes, before.approximate};
}

SystemStatus changeOf(const TStringList& list, std::size_t index, ListedFile& file,
                      FileChange change, DecompressionRoom& room, const std::stop_token& stop) {
    switch (change) {
    case FileChange::Compress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::Default, room, stop);
    case FileChange::Decompress:
        return RunServices::Current().SetCompression(list.Strings(index), file,
                                                     CompressionState::None, room, stop);
    case FileChange::None:
        break;
    }
    return {};
}

} // namespace

FileStepResult RunFileStep(const TStringList& list, std::size_t index, FileChange change,
                           DecompressionRoom& room, const FileStepObserver& observer,
                           const StepMeasures& measures, const std::stop_token& stop) {
    // Refused as a file is that has no room: the file is not even opened.
    if (change == FileChange::Decompress && room.DiskFull() && !measures.dryRun)
        return failedAt(StepStage::Changing, SystemStatus::Failure(kErrorNoRoomToDecompress));
    const TCustomSearchRecObj& record = *list.Objects(index);
    SystemResult<ListedFile> file = list.OpenListed(index, record.ListedIdentity);
    if (observer.opened)
        observer.opened(file.Status());
    if (!file.Succeeded())
        return failedAt(StepStage::Opening, file.Status());

    std::optional<CompressionEstimate> estimate;
    if (change == FileChange::Compress && (measures.dryRun || measures.skipIncompressible)) {
        const SystemResult<CompressionEstimate> estimated = file.Value().EstimateCompression(
            measures.dryRun ? kDefaultEstimateUnits : kSkipDecisionUnits);
        if (!estimated.Succeeded())
            return failedAt(StepStage::Estimating, estimated.Status());
        estimate = estimated.Value();
        if (measures.skipIncompressible && SavesLessThanOneUnitInEight(*estimate))
            return {.status = {},
                    .outcome = StepOutcome::Incompressible,
                    .estimateSampled = estimate->sampled};
    }
    const bool sampled = estimate && estimate->sampled;
    DiskUsageTally* const tally = change == FileChange::None ? nullptr : measures.diskUsage;
    const DiskUsage before = tally ? tally->CountBefore(file.Value()) : DiskUsage{};
    if (measures.dryRun) {
        if (tally)
            tally->CountEstimatedAfter(usageAfter(change, before, estimate));
        return {.status = {}, .outcome = StepOutcome::WouldChange, .estimateSampled = sampled};
    }

    const bool readOnly = (record.ListedAttributes & faReadOnly) != 0;
    if (readOnly) {
        if (const SystemStatus cleared = file.Value().ClearReadOnly(); cleared.Failed())
            return failedAt(StepStage::ClearingReadOnly, cleared);
    }
    if (observer.ready)
        observer.ready();
    const SystemStatus changed = changeOf(list, index, file.Value(), change, room, stop);
    if (changed.Failed() && IsDiskFull(changed.Code()))
        room.NoteDiskFull();
    // Read-only is restored whatever the change came to.
    const SystemStatus restored = file.Value().RestoreReadOnly();
    // A failed change is counted as well: what it left stands on the disk.
    if (tally)
        tally->CountAfter(file.Value());
    const bool stopped = changed.Code() == kErrorStopped;
    if (changed.Failed() && !stopped)
        return failedAt(StepStage::Changing, changed);
    if (restored.Failed())
        return failedAt(StepStage::RestoringReadOnly, restored);
    return {.status = {},
            .outcome = stopped ? StepOutcome::Stopped : StepOutcome::Changed,
            .estimateSampled = sampled};
}

} // namespace tavelin
