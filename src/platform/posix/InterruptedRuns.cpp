#include "platform/InterruptedRuns.h"

#include "platform/posix/DriveMapping.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/LastingIdentity.h"
#include "platform/posix/ReadOnlyJournal.h"
#include "platform/posix/StateFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

using posix::AddedWritePermission;
using posix::FileDescriptor;

constexpr mode_t kPermissionBits = 07777;

std::mutex repairedMutex;
std::vector<std::string> repairedFiles;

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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool isTheRecordedFile(const struct statx& status, const AddedWritePermission& change) {
    if (!S_ISREG(status.stx_mode) || status.stx_ino != change.identity.Inode)
        return false;
    // A birth time tells a file from a later one that got the freed inode.
    if (change.birthSeconds != 0 || change.birthNanoseconds != 0)
        return (status.stx_mask & STATX_BTIME) && status.stx_btime.tv_sec == change.birthSeconds &&
               status.stx_btime.tv_nsec == change.birthNanoseconds;
    return true;
}

enum class Outcome { Done, Keep };

// The recorded file is looked for at its path. Where the path leads to its
// file system, the record is settled there: the file made read-only again
// if it is still the very file, as the run left it, or else left alone.
// Where it does not, the record is kept while that file system is not
// mounted, since it cannot be told whether the file is still there.
Outcome takeBack(const posix::RecordedWritePermission& record) {
    const AddedWritePermission& change = record.change;
    SystemResult<posix::LocatedFile> located = posix::LocateByPath(change.path);
    if (!located.Succeeded() || located.Value().place.fileSystem != record.place.fileSystem)
        return posix::IsMounted(record.place.fileSystem) ? Outcome::Done : Outcome::Keep;
    const posix::LocatedFile& file = located.Value();
    // Only a mode still exactly as the run left it is the run's doing.
    if (file.place.subvolume != record.place.subvolume || !isTheRecordedFile(file.status, change) ||
        (file.status.stx_mode & kPermissionBits) != change.modeAfter)
        return Outcome::Done;
    const std::string procPath = "/proc/self/fd/" + std::to_string(file.entry.get());
    if (chmod(procPath.c_str(), change.modeBefore) == 0) {
        const std::lock_guard lock(repairedMutex);
        repairedFiles.push_back(FromPosixPath(change.path).value_or(change.path));
    }
    return Outcome::Done;
}

// Writes the records still to be settled to a journal of their own, whole
// before it gets a name the repair reads.
bool keepRecords(int folder, const std::string& records) {
    std::random_device random;
    const std::string stem = "readonly-kept-" + std::to_string(getpid()) + "-" +
                             std::to_string(random()) + "-" + std::to_string(random());
    const std::string madeAs = stem + ".new";
    const FileDescriptor kept(
        openat(folder, madeAs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!kept)
        return false;
    if (!writeAll(kept.get(), records) || fdatasync(kept.get()) != 0 ||
        renameat2(folder, madeAs.c_str(), folder,
                  (stem + std::string(posix::kJournalEnding)).c_str(), RENAME_NOREPLACE) != 0) {
        unlinkat(folder, madeAs.c_str(), 0);
        return false;
    }
    return fsync(folder) == 0;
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
    std::string kept;
    for (std::size_t start = 0; start < records.size();) {
        const std::size_t end = records.find('\n', start);
        const std::size_t next = end == std::string::npos ? records.size() : end + 1;
        const std::string_view line(records.data() + start, next - start);
        if (const std::optional<posix::RecordedWritePermission> record =
                posix::ParseJournalLine(line);
            record && takeBack(*record) == Outcome::Keep)
            kept.append(line);
        start = next;
    }
    if (!kept.empty() && !keepRecords(folder, kept))
        return;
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

std::vector<std::string> TakeRepairedFiles() {
    const std::lock_guard lock(repairedMutex);
    return std::exchange(repairedFiles, {});
}

} // namespace tavelin
