#include "platform/FileReplacement.h"

#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr int kNameAttempts = 100;
// The log names files in folders other users cannot read: only its owner
// may read it.
constexpr mode_t kOwnerOnly = 0600;

} // namespace

// A file of its own beside the old one, renamed over it when complete. It
// is made without a name where the file system allows, and named only when
// complete, so that a program ended before leaves nothing behind.
struct FileReplacement::Target {
    posix::FileDescriptor folder;
    std::string name;
    std::string temporaryName;
    posix::FileDescriptor file;
    bool named = false;
    bool committed = false;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (named && !committed)
            unlinkat(folder.get(), temporaryName.c_str(), 0);
    }

    SystemStatus create(Naming naming) {
        file = posix::FileDescriptor(
            openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly));
        if (file)
            return ownerOnly();
        // A file system or a system without unnamed files gets a named one.
        if ((errno != EOPNOTSUPP && errno != EISDIR) || naming == Naming::UnnamedOnly)
            return posix::ErrnoStatus();
        return createNamed();
    }

    // A name of its own beside the old file, taken only if no entry has it.
    SystemStatus createNamed() {
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporaryName = temporaryNameFrom(random);
            file = posix::FileDescriptor(
                openat(folder.get(), temporaryName.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
            if (file) {
                named = true;
                return ownerOnly();
            }
            if (errno != EEXIST)
                break;
        }
        return posix::ErrnoStatus();
    }

    // The unnamed file given a name of its own beside the old file, taken
    // only if no entry has it: a link there is neither followed nor replaced.
    SystemStatus giveName() {
        const std::string selfLink = "/proc/self/fd/" + std::to_string(file.get());
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporaryName = temporaryNameFrom(random);
            // Root links the descriptor itself; another user through /proc.
            int linked = linkat(file.get(), "", folder.get(), temporaryName.c_str(), AT_EMPTY_PATH);
            if (linked != 0 && errno == ENOENT)
                linked = linkat(AT_FDCWD, selfLink.c_str(), folder.get(), temporaryName.c_str(),
                                AT_SYMLINK_FOLLOW);
            if (linked == 0) {
                named = true;
                return {};
            }
            if (errno != EEXIST)
                break;
        }
        return posix::ErrnoStatus();
    }

    std::string temporaryNameFrom(std::random_device& random) const {
        return "." + name + "." + std::to_string(random());
    }

    // The umask may only take bits away; the mode is set in full.
    SystemStatus ownerOnly() const {
        if (fchmod(file.get(), kOwnerOnly) != 0)
            return posix::ErrnoStatus();
        return {};
    }
};

void FileReplacement::TargetDeleter::operator()(Target* target) const noexcept {
    delete target;
}

SystemResult<FileReplacement::TargetPointer> FileReplacement::CreateTarget(std::string_view path,
                                                                           Naming naming) {
    TargetPointer target(new Target);
    target->name = PathNamePart(path);
    if (target->name.empty())
        return SystemStatus::FromErrno(EISDIR);
    const std::optional<std::string> folder = ToPosixPath(PathDirPart(path));
    if (!folder)
        return SystemStatus::FromErrno(ENOENT);
    target->folder = posix::FileDescriptor(
        open(folder->empty() ? "." : folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target->folder)
        return posix::ErrnoStatus();
    if (const SystemStatus created = target->create(naming); created.Failed())
        return created;
    return target;
}

SystemStatus FileReplacement::WriteAll(Target& target, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(target.file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return posix::ErrnoStatus();
        // Nothing written of a file's data and no reason given: the disk is full.
        if (written == 0)
            return SystemStatus::FromErrno(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

SystemStatus FileReplacement::PutInPlace(Target& target) {
    // The data first, then the name: a crash between them leaves the old file.
    if (fsync(target.file.get()) != 0)
        return posix::ErrnoStatus();
    if (!target.named) {
        if (const SystemStatus named = target.giveName(); named.Failed())
            return named;
    }
    if (renameat(target.folder.get(), target.temporaryName.c_str(), target.folder.get(),
                 target.name.c_str()) != 0)
        return posix::ErrnoStatus();
    target.committed = true;
    // The rename is made to last as far as the system allows; the file is in
    // place whether or not this succeeds.
    fsync(target.folder.get());
    return {};
}

} // namespace tavelin
