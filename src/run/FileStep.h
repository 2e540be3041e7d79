#pragma once

#include "filelist/StringList.h"
#include "platform/DecompressionRoom.h"
#include "platform/SystemStatus.h"
#include "run/FileDecision.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

namespace tavelin {

class DiskUsageTally;

// Where a file's step failed.
enum class StepStage : std::uint8_t {
    Opening,
    Estimating,
    ClearingReadOnly,
    Changing,
    RestoringReadOnly
};

// What a step that succeeded did with the file.
enum class StepOutcome : std::uint8_t {
    // Changed as decided (nothing for FileChange::None).
    Changed,
    // A dry run's: measured and estimated, left as it was.
    WouldChange,
    // Left as it was: compressing it would save less than one unit in eight.
    Incompressible,
    // Stopped part of the way through the rewrite of its data: its mark is
    // as it was, so that the next run finishes it.
    Stopped
};

// What one file's step came to: success, or the first failure and where it arose.
struct [[nodiscard]] FileStepResult {
    SystemStatus status;
    StepStage stage = StepStage::Opening;
    StepOutcome outcome = StepOutcome::Changed;
    // The estimate compressed only samples of the file.
    bool estimateSampled = false;

    bool Succeeded() const noexcept { return status.Succeeded(); }
};

// What a step does beside its change, for the command-line program.
struct StepMeasures {
    // Measures and estimates the change, and makes none.
    bool dryRun = false;
    // Estimates a compression first, and leaves a file that would not shrink.
    bool skipIncompressible = false;
    // Where the bytes on disk of a file to change are counted, before and
    // after its change (or its estimate); none: not counted.
    DiskUsageTally* diskUsage = nullptr;
};

// What a file's step tells its caller as it goes, on the step's thread.
struct FileStepObserver {
    // Once the file is opened and checked to be the listed one, or failed
    // to be, before anything is changed.
    std::function<void(SystemStatus)> opened;
    // Once the file is ready for its change (opened, checked and writable),
    // right before the change.
    std::function<void()> ready;
};

// One listed file's whole step on the system, the only place it is written:
// the list's entry at index, opened as the list opens it and checked to be
// the very file listed (by its record), made writable
// if it was listed read-only, its compression changed as decided (nothing
// for FileChange::None), and made read-only again whatever the change came
// to. The change goes through RunServices. Safe on any thread.
// The steps of one run share its room for decompressions. Once a change has
// failed for a full disk, no file of the run is decompressed: each fails
// with kErrorNoRoomToDecompress at the change, without being opened.
// A dry run or a skipped file is never made writable. Once stop is requested
// a change under way ends between two parts of a long file (StepOutcome::Stopped).
FileStepResult RunFileStep(const TStringList& list, std::size_t index, FileChange change,
                           DecompressionRoom& room, const FileStepObserver& observer = {},
                           const StepMeasures& measures = {}, const std::stop_token& stop = {});

} // namespace tavelin
