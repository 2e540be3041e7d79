#include "platform/Compression.h"

#include "platform/Errors.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/posix/BtrfsCompression.h"
#include "platform/posix/EntryAccess.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/vfs.h>

namespace tavelin {

namespace {

std::optional<posix::BtrfsAlgorithm> algorithmFor(CompressionState state, std::uint64_t mountId) {
    switch (state) {
    case CompressionState::None:
        return std::nullopt;
    case CompressionState::Default:
        return posix::MountDefaultAlgorithm(mountId);
    case CompressionState::Lznt1:
        return posix::BtrfsAlgorithm::Zlib;
    }
    return std::nullopt;
}

// 0 or the errno code of the step that failed.
int setCompression(std::string_view fileName, CompressionState state) {
    if (state != CompressionState::None && state != CompressionState::Default &&
        state != CompressionState::Lznt1)
        return EINVAL;
    posix::FileDescriptor entry;
    if (const int code = posix::OpenEntry(fileName, entry))
        return code;
    struct statx status {};
    if (const int code = posix::StatOpenEntry(entry, posix::kStatxMask | STATX_MNT_ID, status))
        return code;
    if (S_ISLNK(status.stx_mode))
        return ELOOP;
    // Devices, FIFOs and sockets have no data of their own to compress.
    if (!S_ISREG(status.stx_mode))
        return EOPNOTSUPP;
    // Root may open any file for writing, but a read-only file must refuse
    // that as it does on Windows.
    if (posix::AttributeWordFromStatx(status, {}) & faReadOnly)
        return EACCES;
    struct statfs fileSystem {};
    if (fstatfs(entry.get(), &fileSystem) != 0)
        return errno;
    if (fileSystem.f_type != BTRFS_SUPER_MAGIC)
        return EOPNOTSUPP;

    posix::FileDescriptor file;
    if (const int code = posix::ReopenEntry(entry, O_RDWR, file))
        return code;
    if (const std::optional<posix::BtrfsAlgorithm> algorithm =
            algorithmFor(state, status.stx_mnt_id))
        return posix::CompressInPlace(file.get(), *algorithm);
    return posix::DecompressInPlace(file.get());
}

} // namespace

void NtfsSetFileCompression(std::string_view fileName, CompressionState state) {
    if (IsExistingDirectory(fileName)) {
        // Callers report the last error, which must not be an older call's.
        SetLastSystemError(EISDIR);
        throw EJclInvalidArgument("NtfsSetFileCompression: Invalid argument <FileName>");
    }
    if (const int code = setCompression(fileName, state)) {
        SetLastSystemError(static_cast<std::uint32_t>(code));
        throw EOSError(static_cast<std::uint32_t>(code));
    }
}

} // namespace tavelin
