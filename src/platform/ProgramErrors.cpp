/*
 * Maps each of the program's own error codes to the message shown for it.
 */
#include "platform/ProgramErrors.h"

namespace tavelin {

const char* ProgramErrorText(std::uint32_t code) noexcept {
    switch (code) {
    case kErrorNotTheListedFile:
        return "The path no longer leads to the file that was listed";
    case kErrorSharedData:
        return "The data is shared with a snapshot or another file, so rewriting it would take "
               "more space, not less";
    case kErrorChangedDuringStep:
        return "The file was changed while it was being rewritten, so it was left for the next run";
    case kErrorNoRoomToDecompress:
        return "There is not enough free space for the file's data uncompressed, so it was left "
               "compressed";
    // The stop code's text says the file waits for the next run, as a stop is no failure of the
    // file.
    case kErrorStopped:
        return "Stopped before all of the file's data was rewritten, so it was left for the next "
               "run";
    case kErrorStateFolderRefused:
        return "Left read-only: the folder that keeps the records of files made writable is "
               "refused (a link, not the running user's own, or writable by others)";
    case kErrorRecordNotWritten:
        return "Left read-only: the record that lets a later start make it read-only again "
               "could not be written";
    // Any other code, a system code included, gives null, which tells a caller the code is not the
    // program's own.
    default:
        return nullptr;
    }
}

} // namespace tavelin
