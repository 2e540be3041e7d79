#include "platform/Compression.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "platform/SystemError.h"

#include <cerrno>

namespace tavelin {

void NtfsSetFileCompression(std::string_view fileName, CompressionState state) {
    if (IsExistingDirectory(fileName)) {
        // Callers report the last error, which must not be an older call's.
        SetLastSystemError(EISDIR);
        throw EJclInvalidArgument("NtfsSetFileCompression: Invalid argument <FileName>");
    }
    ListedFile(fileName, {}).SetCompression(state);
}

} // namespace tavelin
