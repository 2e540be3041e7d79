/*
 * Keeps this process's journal of write permissions about to be given to read-only files, so that
 * a later start can find each file again. RecordAddedWritePermission checks that the path still
 * leads to the listed file; the one Journal then appends a line built by JournalLine, syncs it and
 * counts it per identity. ForgetAddedWritePermission lowers that count, and once none is left the
 * journal file is removed. ParseJournalLine reads the lines back. One mutex guards every use of
 * the journal.
 */
#include "platform/posix/ReadOnlyJournal.h"

#include "platform/JournalFields.h"
#include "platform/ProgramErrors.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/StateFolder.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace tavelin::posix {

namespace {

// Leads every line; ParseJournalLine rejects any line that does not begin with it and a space.
constexpr std::string_view kVersion = "2";
// write may take fewer bytes than asked, so the rest is written again: 40 of 100 bytes written
// leaves 60 for the next call.
SystemStatus writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoStatus();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// This process's journal: made at the first record, locked while it exists
// (a start of the program repairs only journals whose lock it can take) and
// removed as soon as nothing is outstanding, so that no record outlives the
// change it stands for.
class Journal {
public:
    // The count goes up only once the line is synced. When a failure leaves nothing outstanding,
    // the file is removed, so no journal without a live record stays behind.
    SystemStatus record(const RecordedWritePermission& record) {
        const std::lock_guard lock(m_mutex);
        if (const SystemStatus opened = open(); opened.Failed())
            return opened;
        SystemStatus status = writeAll(m_file.get(), JournalLine(record));
        if (status.Succeeded())
            status = StatusOf(fdatasync(m_file.get()));
        // Counted per identity: recording the same file twice needs two forgets before its entry
        // goes.
        if (status.Succeeded())
            ++m_outstanding[record.change.identity];
        else if (m_outstanding.empty())
            remove();
        return status;
    }

    // An identity that was never recorded, or is already forgotten, changes nothing.
    void forget(const FileIdentity& identity) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_outstanding.find(identity);
        if (found == m_outstanding.end())
            return;
        if (--found->second == 0)
            m_outstanding.erase(found);
        if (m_outstanding.empty())
            remove();
    }

private:
    SystemStatus open() {
        if (m_file)
            return {};
        SystemResult<FileDescriptor> folder = OpenStateFolder(StateFolderUse::CreateIfMissing);
        if (!folder.Succeeded())
            return folder.Status();
        m_folder = std::move(folder).Value();
        // Made under a name the repair passes over, and given its own only
        // once locked: a start of the program in that instant must not take
        // it for the journal of a program that has ended.
        std::random_device random;
        std::string madeAs;
        // The name is made of the pid and a random number. O_EXCL turns a name already taken into
        // EEXIST and another attempt; any other error, or 100 taken names, ends the loop.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string stem =
                "readonly-" + std::to_string(getpid()) + "-" + std::to_string(random());
            madeAs = stem + ".new";
            m_name = stem + std::string(kJournalEnding);
            m_file = FileDescriptor(
                openat(m_folder.get(), madeAs.c_str(),
                       O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (m_file || errno != EEXIST)
                break;
        }
        if (!m_file)
            return ErrnoStatus();
        // RENAME_NOREPLACE never replaces an existing journal of that name. On failure the new
        // file is unlinked and both descriptors closed, so the next record starts over.
        if (flock(m_file.get(), LOCK_EX | LOCK_NB) != 0 ||
            renameat2(m_folder.get(), madeAs.c_str(), m_folder.get(), m_name.c_str(),
                      RENAME_NOREPLACE) != 0) {
            const SystemStatus failure = ErrnoStatus();
            unlinkat(m_folder.get(), madeAs.c_str(), 0);
            m_file = FileDescriptor();
            m_folder = FileDescriptor();
            return failure;
        }
        // The new name must last as well as the records written under it.
        if (fsync(m_folder.get()) != 0) {
            const SystemStatus failure = ErrnoStatus();
            remove();
            return failure;
        }
        return {};
    }

    // The folder is synced so that the removal lasts. Closing the file drops its lock, and the
    // next record makes a journal under a new name.
    void remove() {
        unlinkat(m_folder.get(), m_name.c_str(), 0);
        fsync(m_folder.get());
        m_file = FileDescriptor();
        m_folder = FileDescriptor();
    }

    std::mutex m_mutex;
    FileDescriptor m_folder;
    FileDescriptor m_file;
    std::string m_name;
    // Outstanding records per file identity; an empty map means the journal file may go.
    std::map<FileIdentity, int> m_outstanding;
};

Journal& journal() {
    static Journal instance;
    return instance;
}

} // namespace

// Version, file system text ended by the space that ParseJournalLine looks for, the numeric fields
// (modes in base 8), then the path as hex bytes and a line feed.
std::string JournalLine(const RecordedWritePermission& record) {
    const AddedWritePermission& change = record.change;
    std::string line(kVersion);
    line.push_back(' ');
    line.append(record.place.fileSystem).push_back(' ');
    AppendField(line, record.place.subvolume);
    AppendField(line, change.identity.Inode);
    AppendField(line, change.birthSeconds);
    AppendField(line, change.birthNanoseconds);
    AppendField(line, change.modeBefore, 8);
    AppendField(line, change.modeAfter, 8);
    AppendHexBytes(line, change.path);
    line.push_back('\n');
    return line;
}

// The final line feed must be there, so a line cut short by a crash reads as nothing. Fields are
// taken in the order JournalLine writes them.
std::optional<RecordedWritePermission> ParseJournalLine(std::string_view line) {
    if (!line.starts_with(kVersion) || line.size() < kVersion.size() + 1 ||
        line[kVersion.size()] != ' ' || !line.ends_with('\n'))
        return std::nullopt;
    line.remove_prefix(kVersion.size() + 1);
    line.remove_suffix(1);
    RecordedWritePermission record;
    AddedWritePermission& change = record.change;
    const std::size_t space = line.find(' ');
    // A space in first place would mean an empty file system text, which is rejected.
    if (space == 0 || space == std::string_view::npos)
        return std::nullopt;
    record.place.fileSystem = line.substr(0, space);
    line.remove_prefix(space + 1);
    if (!TakeField(line, record.place.subvolume) || !TakeField(line, change.identity.Inode) ||
        !TakeField(line, change.birthSeconds) || !TakeField(line, change.birthNanoseconds) ||
        !TakeField(line, change.modeBefore, 8) || !TakeField(line, change.modeAfter, 8))
        return std::nullopt;
    std::optional<std::string> path = HexBytes(line);
    if (!path)
        return std::nullopt;
    change.path = std::move(*path);
    return record;
}

SystemStatus RecordAddedWritePermission(const AddedWritePermission& change) {
    // The file is found again by its path, as a later start will look for it.
    SystemResult<LocatedFile> located = LocateByPath(change.path);
    // A path that can no longer be followed means nothing is recorded, and the change must not be
    // made.
    if (!located.Succeeded())
        return SystemStatus::Failure(kErrorRecordNotWritten);
    if (IdentityFromStatx(located.Value().status) != change.identity)
        return SystemStatus::Failure(kErrorNotTheListedFile);
    const SystemStatus recorded =
        journal().record(RecordedWritePermission{change, std::move(located.Value().place)});
    // A refused state folder is passed on as it is; every other failure becomes
    // kErrorRecordNotWritten.
    if (recorded.Failed() && recorded.Code() != kErrorStateFolderRefused)
        return SystemStatus::Failure(kErrorRecordNotWritten);
    return recorded;
}

void ForgetAddedWritePermission(const FileIdentity& identity) {
    journal().forget(identity);
}

} // namespace tavelin::posix
