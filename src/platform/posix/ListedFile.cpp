#include "platform/ListedFile.h"

#include "platform/FileAttributes.h"
#include "platform/ProgramErrors.h"
#include "platform/posix/AnchoredOpen.h"
#include "platform/posix/BtrfsCompression.h"
#include "platform/posix/ReadOnlyJournal.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace tavelin {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;
constexpr unsigned kStatusMask = posix::kStatxMask | STATX_MNT_ID | STATX_BTIME;

std::optional<posix::BtrfsAlgorithm> algorithmFor(CompressionState state,
                                                  const posix::MountCompression& mount) {
    switch (state) {
    case CompressionState::None:
        return std::nullopt;
    case CompressionState::Default:
        return mount.algorithm;
    case CompressionState::Lznt1:
        return posix::BtrfsAlgorithm::Zlib;
    }
    return std::nullopt;
}

// The mount table tells a file's file system without a call per file; a
// mount it does not show (detached since the file was opened) is asked.
int mountOf(int fd, const struct statx& status, posix::MountCompression& mount) {
    if (const std::optional<posix::MountCompression> shown =
            posix::MountCompressionOf(status.stx_mnt_id)) {
        mount = *shown;
        return 0;
    }
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0)
        return errno;
    mount = {fileSystem.f_type == BTRFS_SUPER_MAGIC, posix::BtrfsAlgorithm::Zstd};
    return 0;
}

} // namespace

// The entry located without opening it (O_PATH): that runs no device driver
// and cannot block on a FIFO. The inode stays the same whatever happens to
// its name; every step reaches it through this descriptor.
struct ListedFile::Handle {
    posix::FileDescriptor entry;
    // The entry's status when opened, until a step changes it.
    std::optional<struct statx> openedStatus;

    int status(struct statx& result) const {
        return statx(entry.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &result) ==
                       0
                   ? 0
                   : errno;
    }

    // The kernel resolves this name to the very inode the descriptor holds.
    std::string procPath() const { return "/proc/self/fd/" + std::to_string(entry.get()); }

    int changeMode(mode_t mode) const { return chmod(procPath().c_str(), mode) == 0 ? 0 : errno; }

    int reopen(int flags, posix::FileDescriptor& opened) const {
        opened = posix::FileDescriptor(open(procPath().c_str(), flags | O_CLOEXEC | O_NOCTTY));
        return opened ? 0 : errno;
    }

    int setCompression(CompressionState state) const;
};

SystemResult<ListedFile> ListedFile::Open(std::string_view path, const FileIdentity& listed) {
    auto handle = std::make_unique<Handle>();
    if (const int code = posix::OpenAnchored(path, O_PATH | O_NOFOLLOW, handle->entry))
        return SystemStatus::FromErrno(code);
    struct statx status {};
    if (const int code = handle->status(status))
        return SystemStatus::FromErrno(code);
    if (listed.IsKnown() && posix::IdentityFromStatx(status) != listed)
        return SystemStatus::Failure(kErrorNotTheListedFile);
    handle->openedStatus = status;
    return ListedFile(std::move(handle));
}

ListedFile::ListedFile(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

SystemStatus ListedFile::SetAttributes(std::uint32_t attributes) {
    m_handle->openedStatus.reset();
    const auto fail = [](int code) { return SystemStatus::FromErrno(code); };
    struct statx status {};
    if (const int code = m_handle->status(status))
        return fail(code);
    // Linux keeps no permission bits of its own for a symbolic link.
    if (S_ISLNK(status.stx_mode))
        return fail(ELOOP);
    const mode_t mode = status.stx_mode & kPermissionBits;
    const FileIdentity identity = posix::IdentityFromStatx(status);
    if (attributes & faReadOnly) {
        // Write permission taken back already (by the file's owner, say):
        // the record of it must go too, or a later start would take write
        // permission the owner gives the file again.
        if ((mode & kWriteBits) == 0) {
            posix::ForgetAddedWritePermission(identity);
            return {};
        }
        if (const int code = m_handle->changeMode(mode & ~kWriteBits))
            return fail(code);
        posix::ForgetAddedWritePermission(identity);
        return {};
    }
    if ((mode & kWriteBits) != 0)
        return {};
    posix::AddedWritePermission change{
        identity, 0, 0, mode, mode | S_IWUSR, posix::PathOfDescriptor(m_handle->entry)};
    if (status.stx_mask & STATX_BTIME) {
        change.birthSeconds = status.stx_btime.tv_sec;
        change.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    if (const int code = posix::RecordAddedWritePermission(change))
        return fail(code);
    if (const int code = m_handle->changeMode(change.modeAfter)) {
        posix::ForgetAddedWritePermission(identity);
        return fail(code);
    }
    return {};
}

int ListedFile::Handle::setCompression(CompressionState state) const {
    if (state != CompressionState::None && state != CompressionState::Default &&
        state != CompressionState::Lznt1)
        return EINVAL;
    struct statx status {};
    if (openedStatus)
        status = *openedStatus;
    else if (const int code = this->status(status))
        return code;
    if (S_ISLNK(status.stx_mode))
        return ELOOP;
    if (S_ISDIR(status.stx_mode))
        return EISDIR;
    // Devices, FIFOs and sockets have no data of their own to compress.
    if (!S_ISREG(status.stx_mode))
        return EOPNOTSUPP;
    // Root may open any file for writing, but a read-only file must refuse
    // that as it does on Windows.
    if (posix::AttributeWordFromStatx(status, {}) & faReadOnly)
        return EACCES;
    posix::MountCompression mount;
    if (const int code = mountOf(entry.get(), status, mount))
        return code;
    if (!mount.btrfs)
        return EOPNOTSUPP;

    posix::FileDescriptor file;
    if (const int code = reopen(O_RDWR, file))
        return code;
    if (const std::optional<posix::BtrfsAlgorithm> algorithm =
            algorithmFor(state, mount))
        return posix::CompressInPlace(file.get(), *algorithm,
                                      state == CompressionState::Default
                                          ? posix::CompressedData::Keep
                                          : posix::CompressedData::Rewrite);
    return posix::DecompressInPlace(file.get());
}

SystemStatus ListedFile::SetCompression(CompressionState state) {
    if (const int code = m_handle->setCompression(state))
        return SystemStatus::FromErrno(code);
    return {};
}

} // namespace tavelin
