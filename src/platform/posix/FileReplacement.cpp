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

// A file of its own beside the old one, renamed over it when complete.
struct FileReplacement::Target {
    posix::FileDescriptor folder;
    std::string name;
    std::string temporaryName;
    posix::FileDescriptor file;
    bool committed = false;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (file && !committed)
            unlinkat(folder.get(), temporaryName.c_str(), 0);
    }

    // A name of its own beside the old file, taken only if no entry has it.
    SystemStatus create() {
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporaryName = "." + name + "." + std::to_string(random());
            file = posix::FileDescriptor(
                openat(folder.get(), temporaryName.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly));
            // The umask may only take bits away; the mode is set in full.
            if (file && fchmod(file.get(), kOwnerOnly) != 0)
                return posix::ErrnoStatus();
            if (file)
                return {};
            if (errno != EEXIST)
                break;
        }
        return posix::ErrnoStatus();
    }
};

void FileReplacement::TargetDeleter::operator()(Target* target) const noexcept {
    delete target;
}

SystemResult<FileReplacement::TargetPointer> FileReplacement::CreateTarget(std::string_view path) {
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
    if (const SystemStatus created = target->create(); created.Failed())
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
    if (fsync(target.file.get()) != 0 || renameat(target.folder.get(), target.temporaryName.c_str(),
                                                  target.folder.get(), target.name.c_str()) != 0)
        return posix::ErrnoStatus();
    target.committed = true;
    // The rename is made to last as far as the system allows; the file is in
    // place whether or not this succeeds.
    fsync(target.folder.get());
    return {};
}

} // namespace tavelin
