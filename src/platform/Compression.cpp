/*
 * Refuses a folder before opening anything; otherwise opens the file as ListedFile::Open does,
 * with an empty identity, asks it to change compression, and raises EOSError with the code of a
 * failed open or change.
 */
#include "platform/Compression.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "platform/SystemError.h"

namespace tavelin {

void NtfsSetFileCompression(std::string_view fileName, CompressionState state) {
    if (IsExistingDirectory(fileName)) {
        // Callers report the last error, which must not be an older call's.
        SetLastSystemError(kErrorFolderCompression);
        throw EJclInvalidArgument("NtfsSetFileCompression: Invalid argument <FileName>");
    }
    SystemResult<ListedFile> file = ListedFile::Open(fileName, {});
    // A room of this call's own, so no other work's free-space count is shared or changed.
    DecompressionRoom room;
    const SystemStatus status =
        file.Succeeded() ? file.Value().SetCompression(state, room) : file.Status();
    if (status.Failed())
        RaiseOSError(status.Code());
}

} // namespace tavelin
