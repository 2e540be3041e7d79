#pragma once

#include <cstdint>
#include <string_view>

namespace tavelin {

enum class CompressionState : std::uint8_t { None = 0, Default = 1, Lznt1 = 2 };

// The code a folder is refused with where compression is asked of it: EISDIR
// on Linux, ERROR_DIRECTORY_NOT_SUPPORTED on Windows.
extern const std::uint32_t kErrorFolderCompression;

// Compresses or decompresses the file in place and returns when the file
// system has finished. Raises EJclInvalidArgument for a folder (nothing is
// opened; the last error is then kErrorFolderCompression) and EOSError with
// the failing call's code otherwise; the last error then holds that code. The file's bytes and
// modification time never change. On Linux the codes include ENOENT (missing, or a path naming
// nothing here), ELOOP (a symbolic link: neither it nor its target is touched), EOPNOTSUPP (not on
// btrfs, or a device, FIFO or socket, which is never opened), EACCES (read-only), EINVAL (a
// no-copy-on-write file, which btrfs cannot compress), kErrorNoRoomToDecompress (too little free
// space for the data uncompressed) and kErrorChangedDuringStep (written or truncated meanwhile).
void NtfsSetFileCompression(std::string_view fileName, CompressionState state);

} // namespace tavelin
