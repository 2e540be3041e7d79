#include "platform/InterruptedRuns.h"

#include "platform/posix/FileDescriptor.h"
#include "platform/posix/ReadOnlyJournal.h"
#include "platform/posix/StateFolder.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {

using posix::AddedWritePermission;
using posix::FileDescriptor;

constexpr mode_t kPermissionBits = 07777;

std::string readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
}

// The recorded path leads nowhere else: no symbolic link is followed in it.
FileDescriptor openRecordedFile(const std::string& path) {
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    return FileDescriptor(fd >= 0 ? static_cast<int>(fd) : -1);
}

bool isTheRecordedFile(const struct statx& status, const AddedWritePermission& change) {
    if (!S_ISREG(status.stx_mode) || posix::IdentityFromStatx(status) != change.identity)
        return false;
    // A birth time tells a file from a later one that got the freed inode.
    if (change.birthSeconds != 0 || change.birthNanoseconds != 0)
        return (status.stx_mask & STATX_BTIME) && status.stx_btime.tv_sec == change.birthSeconds &&
               status.stx_btime.tv_nsec == change.birthNanoseconds;
    return true;
}

void takeBack(const AddedWritePermission& change) {
    const FileDescriptor file = openRecordedFile(change.path);
    if (!file)
        return;
    struct statx status {};
    if (statx(file.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &status) != 0)
        return;
    // Only a mode still exactly as the run left it is the run's doing.
    if (!isTheRecordedFile(status, change) ||
        (status.stx_mode & kPermissionBits) != change.modeAfter)
        return;
    const std::string procPath = "/proc/self/fd/" + std::to_string(file.get());
    chmod(procPath.c_str(), change.modeBefore);
}

void repairJournal(int folder, const char* name) {
    const FileDescriptor journal(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!journal || fstat(journal.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid())
        return;
    // A journal whose lock is held belongs to a program still running.
    if (flock(journal.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    const std::string records = readAll(journal.get());
    for (std::size_t start = 0; start < records.size();) {
        const std::size_t end = records.find('\n', start);
        const std::size_t next = end == std::string::npos ? records.size() : end + 1;
        const std::string_view line(records.data() + start, next - start);
        if (const std::optional<AddedWritePermission> change = posix::ParseJournalLine(line))
            takeBack(*change);
        start = next;
    }
    unlinkat(folder, name, 0);
}

} // namespace

void RepairInterruptedRuns() {
    SystemResult<FileDescriptor> opened =
        posix::OpenStateFolder(posix::StateFolderUse::OnlyIfPresent);
    if (!opened.Succeeded())
        return;
    const FileDescriptor folder = std::move(opened).Value();
    std::vector<std::string> journals;
    if (DIR* listing = fdopendir(dup(folder.get()))) {
        while (const dirent* entry = readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.ends_with(posix::kJournalEnding))
                journals.emplace_back(name);
        }
        closedir(listing);
    }
    for (const std::string& name : journals)
        repairJournal(folder.get(), name.c_str());
    fsync(folder.get());
}

} // namespace tavelin
