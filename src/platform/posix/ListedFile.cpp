#include "platform/ListedFile.h"

#include "platform/FileAttributes.h"
#include "platform/ProgramErrors.h"
#include "platform/posix/AnchoredOpen.h"
#include "platform/posix/BtrfsCompression.h"
#include "platform/posix/DescriptorEstimate.h"
#include "platform/posix/DiskUsageFile.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/LinkText.h"
#include "platform/posix/OpenedFolderHandle.h"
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

const std::uint32_t kErrorFolderCompression = EISDIR;

bool IsDiskFull(std::uint32_t code) noexcept {
    return code == ENOSPC;
}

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
SystemResult<posix::MountCompression> mountOf(int fd, const struct statx& status) {
    if (const std::optional<posix::MountCompression> shown =
            posix::MountCompressionOf(status.stx_mnt_id))
        return *shown;
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0)
        return posix::ErrnoStatus();
    return posix::MountCompression{fileSystem.f_type == BTRFS_SUPER_MAGIC,
                                   posix::BtrfsAlgorithm::Zstd};
}

EstimateAlgorithm estimateAlgorithmOf(posix::BtrfsAlgorithm algorithm) {
    switch (algorithm) {
    case posix::BtrfsAlgorithm::Zlib:
        return EstimateAlgorithm::Zlib;
    case posix::BtrfsAlgorithm::Lzo:
        return EstimateAlgorithm::Lzo;
    case posix::BtrfsAlgorithm::Zstd:
        break;
    }
    return EstimateAlgorithm::Zstd;
}

} // namespace

// The entry located without opening it (O_PATH): that runs no device driver
// and cannot block on a FIFO. The inode stays the same whatever happens to
// its name; every step reaches it through this descriptor.
struct ListedFile::Handle {
    posix::FileDescriptor entry;
    // The entry's status when opened, until a step changes it.
    std::optional<struct statx> openedStatus;
    // What ClearReadOnly gave, until RestoreReadOnly takes it back.
    std::optional<posix::AddedWritePermission> added;
    // Where it was opened by name: its folder and that name, which tell its
    // path where the path is too long for the kernel to tell.
    posix::FileDescriptor folder;
    std::string name;
    // The file type, which an inode keeps for life.
    mode_t type = 0;
    // The file opened for its data, kept for the steps after the one that
    // opened it: with O_RDWR once a step needed to write.
    posix::FileDescriptor data;
    bool dataWritable = false;

    SystemResult<struct statx> status() const {
        struct statx result {};
        if (statx(entry.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &result) != 0)
            return posix::ErrnoStatus();
        return result;
    }

    // The status now, before a change of mode, which the opened status no
    // longer describes after it.
    SystemResult<struct statx> statusForModeChange() {
        openedStatus.reset();
        SystemResult<struct statx> current = status();
        // Linux keeps no permission bits of its own for a symbolic link.
        if (current.Succeeded() && S_ISLNK(current.Value().stx_mode))
            return SystemStatus::FromErrno(ELOOP);
        return current;
    }

    // The kernel resolves this name to the very inode the descriptor holds.
    std::string procPath() const { return "/proc/self/fd/" + std::to_string(entry.get()); }

    SystemStatus changeMode(mode_t mode) const {
        return posix::StatusOf(chmod(procPath().c_str(), mode));
    }

    // The file the entry opened is, if it is the one listed.
    static SystemResult<Handle> checked(SystemResult<posix::FileDescriptor> entry,
                                        const FileIdentity& listed);

    // Its absolute path now, for the record of write permission given.
    std::string path() const {
        std::string known = posix::PathOfDescriptor(entry);
        if (!known.empty() || !folder)
            return known;
        known = posix::PathOfFolder(folder);
        return known.empty() ? known : known.append(known.ends_with('/') ? "" : "/").append(name);
    }

    SystemResult<posix::FileDescriptor> reopen(int flags) const {
        posix::FileDescriptor opened(open(procPath().c_str(), flags | O_CLOEXEC | O_NOCTTY));
        if (!opened)
            return posix::ErrnoStatus();
        return opened;
    }

    // The regular file opened for reading its data, or for writing it too:
    // the descriptor kept from an earlier step where it allows that.
    SystemResult<int> dataDescriptor(bool writable) {
        if (data && (dataWritable || !writable))
            return data.get();
        SystemResult<posix::FileDescriptor> opened =
            reopen(writable ? O_RDWR : O_RDONLY | O_NONBLOCK);
        if (!opened.Succeeded())
            return opened.Status();
        data = std::move(opened).Value();
        dataWritable = writable;
        return data.get();
    }
};

SystemResult<ListedFile> ListedFile::Open(std::string_view path, const FileIdentity& listed) {
    SystemResult<Handle> handle =
        Handle::checked(posix::OpenAnchored(path, O_PATH | O_NOFOLLOW), listed);
    if (!handle.Succeeded())
        return handle.Status();
    return ListedFile(std::make_unique<Handle>(std::move(handle).Value()));
}

SystemResult<ListedFile> ListedFile::Open(const OpenedFolder& folder, std::string_view name,
                                          const FileIdentity& listed) {
    SystemResult<Handle> handle =
        Handle::checked(posix::OpenBelow(folder, name, O_PATH | O_NOFOLLOW), listed);
    if (!handle.Succeeded())
        return handle.Status();
    handle.Value().folder =
        posix::FileDescriptor(fcntl(folder.Held().folder.get(), F_DUPFD_CLOEXEC, 0));
    handle.Value().name = name;
    return ListedFile(std::make_unique<Handle>(std::move(handle).Value()));
}

SystemResult<ListedFile::Handle>
ListedFile::Handle::checked(SystemResult<posix::FileDescriptor> entry, const FileIdentity& listed) {
    if (!entry.Succeeded())
        return entry.Status();
    Handle handle;
    handle.entry = std::move(entry).Value();
    const SystemResult<struct statx> status = handle.status();
    if (!status.Succeeded())
        return status.Status();
    if (listed.IsKnown() && posix::IdentityFromStatx(status.Value()) != listed)
        return SystemStatus::Failure(kErrorNotTheListedFile);
    handle.openedStatus = status.Value();
    handle.type = status.Value().stx_mode & S_IFMT;
    return handle;
}

ListedFile::ListedFile(std::unique_ptr<Handle> handle) noexcept : m_handle(std::move(handle)) {}

ListedFile::~ListedFile() = default;
ListedFile::ListedFile(ListedFile&&) noexcept = default;
ListedFile& ListedFile::operator=(ListedFile&&) noexcept = default;

SystemStatus ListedFile::SetAttributes(std::uint32_t attributes) {
    const SystemResult<struct statx> current = m_handle->statusForModeChange();
    if (!current.Succeeded())
        return current.Status();
    const mode_t mode = current.Value().stx_mode & kPermissionBits;
    const mode_t wanted = (attributes & faReadOnly)  ? mode & ~kWriteBits
                          : (mode & kWriteBits) != 0 ? mode
                                                     : mode | S_IWUSR;
    return wanted == mode ? SystemStatus() : m_handle->changeMode(wanted);
}

SystemStatus ListedFile::ClearReadOnly() {
    const SystemResult<struct statx> current = m_handle->statusForModeChange();
    if (!current.Succeeded())
        return current.Status();
    const struct statx& status = current.Value();
    const mode_t mode = status.stx_mode & kPermissionBits;
    if ((mode & kWriteBits) != 0)
        return {};
    posix::AddedWritePermission change{
        posix::IdentityFromStatx(status), 0, 0, mode, mode | S_IWUSR, m_handle->path()};
    if (status.stx_mask & STATX_BTIME) {
        change.birthSeconds = status.stx_btime.tv_sec;
        change.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    if (const SystemStatus recorded = posix::RecordAddedWritePermission(change); recorded.Failed())
        return recorded;
    if (const SystemStatus changed = m_handle->changeMode(change.modeAfter); changed.Failed()) {
        posix::ForgetAddedWritePermission(change.identity);
        return changed;
    }
    m_handle->added = change;
    return {};
}

SystemStatus ListedFile::RestoreReadOnly() {
    if (!m_handle->added)
        return {};
    const posix::AddedWritePermission added = *m_handle->added;
    const SystemResult<struct statx> current = m_handle->status();
    if (!current.Succeeded())
        return current.Status();
    // Any other mode now was set by someone else since the clear, and stands.
    if ((current.Value().stx_mode & kPermissionBits) == added.modeAfter) {
        if (const SystemStatus changed = m_handle->changeMode(added.modeBefore); changed.Failed())
            return changed;
    }
    m_handle->added.reset();
    posix::ForgetAddedWritePermission(added.identity);
    return {};
}

SystemStatus ListedFile::SetCompression(CompressionState state, DecompressionRoom& room,
                                        const std::stop_token& stop) {
    if (state != CompressionState::None && state != CompressionState::Default &&
        state != CompressionState::Lznt1)
        return SystemStatus::FromErrno(EINVAL);
    const SystemResult<struct statx> current =
        m_handle->openedStatus ? *m_handle->openedStatus : m_handle->status();
    if (!current.Succeeded())
        return current.Status();
    const struct statx& status = current.Value();
    if (S_ISLNK(status.stx_mode))
        return SystemStatus::FromErrno(ELOOP);
    if (S_ISDIR(status.stx_mode))
        return SystemStatus::Failure(kErrorFolderCompression);
    // Devices, FIFOs and sockets have no data of their own to compress.
    if (!S_ISREG(status.stx_mode))
        return SystemStatus::FromErrno(EOPNOTSUPP);
    // Root may open any file for writing, but a read-only file must refuse
    // that as it does on Windows.
    if (posix::AttributeWordFromStatx(status, {}) & faReadOnly)
        return SystemStatus::FromErrno(EACCES);
    const SystemResult<posix::MountCompression> mount = mountOf(m_handle->entry.get(), status);
    if (!mount.Succeeded())
        return mount.Status();
    if (!mount.Value().btrfs)
        return SystemStatus::FromErrno(EOPNOTSUPP);

    const SystemResult<int> file = m_handle->dataDescriptor(true);
    if (!file.Succeeded())
        return file.Status();
    const int fd = file.Value();
    if (const std::optional<posix::BtrfsAlgorithm> algorithm = algorithmFor(state, mount.Value()))
        return posix::CompressInPlace(fd, *algorithm,
                                      state == CompressionState::Default
                                          ? posix::CompressedData::Keep
                                          : posix::CompressedData::Rewrite,
                                      stop);
    return posix::DecompressInPlace(fd, mount.Value().algorithm, room, stop);
}

SystemResult<DiskUsage> ListedFile::CountDiskUsage(DiskUsageCounter& counter) const {
    // Opening anything else for reading could run a device's driver.
    if (!S_ISREG(m_handle->type))
        return SystemStatus::FromErrno(S_ISLNK(m_handle->type) ? ELOOP : EOPNOTSUPP);
    const SystemResult<int> file = m_handle->dataDescriptor(false);
    if (!file.Succeeded())
        return file.Status();
    return counter.Add(DiskUsageCounter::File{file.Value()});
}

SystemResult<CompressionEstimate> ListedFile::EstimateCompression(std::uint64_t maxUnits) const {
    const SystemResult<struct statx> current = m_handle->status();
    if (!current.Succeeded())
        return current.Status();
    const struct statx& status = current.Value();
    if (!S_ISREG(status.stx_mode))
        return SystemStatus::FromErrno(S_ISLNK(status.stx_mode) ? ELOOP : EOPNOTSUPP);
    const SystemResult<posix::MountCompression> mount = mountOf(m_handle->entry.get(), status);
    if (!mount.Succeeded())
        return mount.Status();
    if (!mount.Value().btrfs)
        return SystemStatus::FromErrno(EOPNOTSUPP);
    // O_NOATIME is allowed to the owner and to root only; others read without.
    SystemResult<posix::FileDescriptor> file = m_handle->reopen(O_RDONLY | O_NONBLOCK | O_NOATIME);
    if (!file.Succeeded() && file.Status().Code() == EPERM)
        file = m_handle->reopen(O_RDONLY | O_NONBLOCK);
    if (!file.Succeeded())
        return file.Status();
    return posix::EstimateCompressionOf(file.Value().get(),
                                        EstimateMethod{estimateAlgorithmOf(mount.Value().algorithm),
                                                       mount.Value().level,
                                                       mount.Value().maxInline},
                                        maxUnits);
}

} // namespace tavelin
