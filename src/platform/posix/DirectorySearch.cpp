#include "platform/DirectorySearch.h"

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/WildcardMatches.h"
#include "platform/posix/ErrnoStatus.h"
#include "platform/posix/OpenedFolderHandle.h"
#include "platform/posix/StatxAttributes.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {

// Large enough for a few hundred names per system call; allocated once per
// search object (and per snapshot-taking thread) and reused for every folder.
constexpr std::size_t kBufferBytes = 32 * 1024;

// What a search reports when a folder holds no (more) matching entry.
constexpr SystemStatus kNoMoreEntries = SystemStatus::FromErrno(ENOENT);

constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// What tells a folder apart from another and from itself before a change: a
// name added, removed or renamed in it sets both its change and write times.
constexpr unsigned kStampMask = STATX_INO | STATX_CTIME | STATX_MTIME;

bool isDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

// The attribute word that the entry's kind alone gives, read from the folder
// without a status query; the read-only and compressed bits stay clear.
std::uint32_t attributesFromKind(unsigned char kind, std::string_view name) {
    struct statx status {};
    status.stx_mode = static_cast<std::uint16_t>(DTTOIF(kind) | S_IWUSR);
    return posix::AttributeWordFromStatx(status, name);
}

bool kindSuffices(SearchDetail detail, unsigned char kind, std::string_view name) {
    return detail == SearchDetail::KindOnly && kind != DT_UNKNOWN &&
           (kind != DT_DIR || isDotOrDotDot(name));
}

void describeFromStatx(const struct statx& status, std::string_view name, FindData& entry) {
    entry.FileAttributes = posix::AttributeWordFromStatx(status, name);
    entry.FileSize = static_cast<std::int64_t>(status.stx_size);
    entry.LastWriteTime = posix::FileTimeFromStatx(status);
    entry.Identity = posix::IdentityFromStatx(status);
}

// The inode number of every btrfs subvolume's root folder.
constexpr std::uint64_t kSubvolumeRootInode = 256;

// Whether the subfolder name of folder is the root of a read-only btrfs
// subvolume: a snapshot, whose files could only fail and whose listing would
// repeat the tree's. Asked only of folders with a subvolume root's inode.
bool isReadOnlySubvolume(int folder, const char* name, const struct statx& status) {
    if (!S_ISDIR(status.stx_mode) || status.stx_ino != kSubvolumeRootInode || isDotOrDotDot(name))
        return false;
    const posix::FileDescriptor subvolume(
        ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::uint64_t flags = 0;
    return subvolume && ::ioctl(subvolume.get(), BTRFS_IOC_SUBVOL_GETFLAGS, &flags) == 0 &&
           (flags & BTRFS_SUBVOL_RDONLY) != 0;
}

// An entry of folder described from its status; a snapshot is described as a
// reparse point, as a mount point is, so that no walk enters it.
void describeEntry(int folder, const char* name, const struct statx& status, FindData& entry) {
    describeFromStatx(status, name, entry);
    if (isReadOnlySubvolume(folder, name, status))
        entry.FileAttributes |= faReparsePoint;
}

void describeFromKind(unsigned char kind, std::string_view name, FindData& entry) {
    entry.FileAttributes = attributesFromKind(kind, name);
    entry.FileSize = 0;
    entry.LastWriteTime = {};
    entry.Identity = {};
}

bool sameTime(const statx_timestamp& a, const statx_timestamp& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const statx_timestamp& time, const timespec& than) {
    return time.tv_sec < than.tv_sec ||
           (time.tv_sec == than.tv_sec && time.tv_nsec < static_cast<std::uint32_t>(than.tv_nsec));
}

bool stampOf(int folder, struct statx& status, unsigned mask) {
    return ::statx(folder, "", AT_EMPTY_PATH | kStatxFlags, mask | kStampMask, &status) == 0 &&
           (status.stx_mask & kStampMask) == kStampMask;
}

// The getdents64 records of one open folder, one at a time.
class RecordReader {
public:
    explicit RecordReader(std::byte* buffer) noexcept : m_buffer(buffer) {}

    // The next record, or null with the reason why there is none.
    const struct dirent64* next(int folder, SystemStatus& end) {
        if (m_next >= m_filled) {
            const ssize_t read = ::getdents64(folder, m_buffer, kBufferBytes);
            if (read <= 0) {
                end = read == 0 ? kNoMoreEntries : posix::ErrnoStatus();
                return nullptr;
            }
            m_filled = static_cast<std::size_t>(read);
            m_next = 0;
        }
        // The kernel aligns every record for this structure.
        const auto* record = reinterpret_cast<const struct dirent64*>(m_buffer + m_next);
        m_next += record->d_reclen;
        return record;
    }

    void reset() noexcept { m_filled = m_next = 0; }

private:
    std::byte* m_buffer;
    std::size_t m_filled = 0;
    std::size_t m_next = 0;
};

} // namespace

// Kept for every folder of a tree between its walk and its listing, so held
// small: one block per folder holds its entries, then their names.
struct FolderSnapshot::Data {
    // 36 bytes, every field 4-byte aligned, the device left to the folder's.
    struct Entry {
        std::uint32_t sizeLow;
        std::uint32_t sizeHigh;
        FileTime lastWrite;
        std::uint32_t inodeLow;
        std::uint32_t inodeHigh;
        std::uint32_t attributes;
        std::uint32_t nameOffset;
        // 0, or why the entry could not be described (ENOENT: gone since).
        std::uint16_t error;
        std::uint8_t nameLength;
        std::uint8_t kind;
    };
    // An entry on another device than its folder: a mount point.
    struct OtherDevice {
        std::uint32_t entry;
        std::uint64_t device;
    };

    // Which folder was read, and when it last changed before the read.
    FileIdentity folder;
    statx_timestamp changed{};
    statx_timestamp written{};
    // False when the folder changed within the clock's current tick: a later
    // change in the same tick could carry the same times and go unseen.
    bool reusable = false;
    // How the read ended: kNoMoreEntries, or the system's failure part-way.
    SystemStatus end = kNoMoreEntries;
    std::vector<OtherDevice> otherDevices;
    std::uint32_t count = 0;
    std::size_t bytes = 0;
    std::unique_ptr<std::byte[]> block;

    const Entry* entries() const { return reinterpret_cast<const Entry*>(block.get()); }
    const char* names() const {
        return reinterpret_cast<const char*>(block.get() + count * sizeof(Entry));
    }
    std::string_view nameOf(const Entry& entry) const {
        return {names() + entry.nameOffset, entry.nameLength};
    }
    // Fills in what the stored entry at index says, but its name.
    void describe(std::uint32_t index, FindData& described) const {
        const Entry& stored = entries()[index];
        described.FileAttributes = stored.attributes;
        described.FileSize = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(stored.sizeHigh) << 32) | stored.sizeLow);
        described.LastWriteTime = stored.lastWrite;
        described.Identity = identityOf(index, stored);
    }
    FileIdentity identityOf(std::uint32_t index, const Entry& entry) const {
        std::uint64_t device = folder.Device;
        for (const OtherDevice& other : otherDevices)
            if (other.entry == index)
                device = other.device;
        return {device, (static_cast<std::uint64_t>(entry.inodeHigh) << 32) | entry.inodeLow};
    }

    Data() = default;
    Data(const Data& other)
        : folder(other.folder), changed(other.changed), written(other.written),
          reusable(other.reusable), end(other.end), otherDevices(other.otherDevices),
          count(other.count), bytes(other.bytes),
          block(std::make_unique_for_overwrite<std::byte[]>(other.bytes)) {
        std::memcpy(block.get(), other.block.get(), bytes);
    }
    Data& operator=(const Data&) = delete;

    struct Builder;
};

// What a thread gathers of one folder before it is packed into its block.
struct FolderSnapshot::Data::Builder {
    std::vector<Entry> entries;
    std::string names;

    // An entry that could not be described, with the code why.
    void add(const struct dirent64& record, int error) {
        Entry entry{};
        entry.error = static_cast<std::uint16_t>(error);
        append(record, entry);
    }

    // An entry described already: by the caller, or from a status query.
    void add(const struct dirent64& record, const FindData& described, Data& data) {
        Entry entry{};
        const auto size = static_cast<std::uint64_t>(described.FileSize);
        entry.sizeLow = static_cast<std::uint32_t>(size);
        entry.sizeHigh = static_cast<std::uint32_t>(size >> 32);
        entry.lastWrite = described.LastWriteTime;
        entry.inodeLow = static_cast<std::uint32_t>(described.Identity.Inode);
        entry.inodeHigh = static_cast<std::uint32_t>(described.Identity.Inode >> 32);
        entry.attributes = described.FileAttributes;
        if (described.Identity.Device != data.folder.Device)
            data.otherDevices.push_back(
                {static_cast<std::uint32_t>(entries.size()), described.Identity.Device});
        append(record, entry);
    }

    void add(int folder, const struct dirent64& record, const struct statx& status, Data& data) {
        FindData described;
        describeEntry(folder, record.d_name, status, described);
        add(record, described, data);
    }

    void packInto(Data& data) const {
        const std::size_t entryBytes = entries.size() * sizeof(Entry);
        data.count = static_cast<std::uint32_t>(entries.size());
        data.bytes = entryBytes + names.size();
        data.block = std::make_unique_for_overwrite<std::byte[]>(data.bytes);
        if (entryBytes > 0)
            std::memcpy(data.block.get(), entries.data(), entryBytes);
        if (!names.empty())
            std::memcpy(data.block.get() + entryBytes, names.data(), names.size());
    }

private:
    void append(const struct dirent64& record, Entry& entry) {
        const std::string_view name(record.d_name);
        entry.nameOffset = static_cast<std::uint32_t>(names.size());
        entry.nameLength = static_cast<std::uint8_t>(name.size());
        entry.kind = record.d_type;
        names.append(name);
        entries.push_back(entry);
    }
};

FolderSnapshot::FolderSnapshot() noexcept = default;
FolderSnapshot::~FolderSnapshot() = default;
FolderSnapshot::FolderSnapshot(FolderSnapshot&& other) noexcept = default;
FolderSnapshot& FolderSnapshot::operator=(FolderSnapshot&& other) noexcept = default;

bool FolderSnapshot::Supported() noexcept {
    return true;
}

FolderSnapshot FolderSnapshot::Take(std::string_view folderText, const FindData* parentSelf) {
    const SystemResult<OpenedFolder> opened = OpenedFolder::Open(folderText);
    if (!opened.Succeeded())
        return {};
    return Take(opened.Value(), parentSelf);
}

FolderSnapshot FolderSnapshot::Take(const OpenedFolder& opened, const FindData* parentSelf) {
    FolderSnapshot snapshot;
    const posix::FileDescriptor folder(
        ::openat(opened.Held().folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return snapshot;
    auto data = std::make_unique<Data>();
    timespec now{};
    struct statx self;
    // The time is read first, so a change at any moment after it is seen.
    const bool selfKnown = ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                           stampOf(folder.get(), self, posix::kStatxMask);
    if (selfKnown) {
        data->folder = posix::IdentityFromStatx(self);
        data->changed = self.stx_ctime;
        data->written = self.stx_mtime;
        data->reusable = earlier(self.stx_ctime, now) && earlier(self.stx_mtime, now);
    }
    thread_local const std::unique_ptr<std::byte[]> buffer =
        std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    thread_local Data::Builder builder;
    builder.entries.clear();
    builder.names.clear();
    RecordReader reader(buffer.get());
    SystemStatus end;
    while (const struct dirent64* record = reader.next(folder.get(), end)) {
        const std::string_view name(record->d_name);
        // The folder itself was described when it was opened, and its
        // parent when the parent was read.
        if (name == "." && selfKnown) {
            builder.add(folder.get(), *record, self, *data);
            continue;
        }
        if (name == ".." && parentSelf) {
            builder.add(*record, *parentSelf, *data);
            continue;
        }
        struct statx status;
        if (::statx(folder.get(), record->d_name, kStatxFlags, posix::kStatxMask, &status) == 0)
            builder.add(folder.get(), *record, status, *data);
        else
            builder.add(*record, errno);
    }
    data->end = end;
    builder.packInto(*data);
    snapshot.m_data = std::move(data);
    return snapshot;
}

std::optional<FindData> FolderSnapshot::Self() const {
    if (!m_data)
        return std::nullopt;
    for (std::uint32_t index = 0; index < m_data->count; ++index) {
        const Data::Entry& stored = m_data->entries()[index];
        if (m_data->nameOf(stored) == "." && stored.error == 0) {
            FindData self;
            m_data->describe(index, self);
            return self;
        }
    }
    return std::nullopt;
}

FolderSnapshot FolderSnapshot::Copy() const {
    FolderSnapshot copy;
    if (m_data)
        copy.m_data = std::make_unique<Data>(*m_data);
    return copy;
}

// The open folder and the records of its last getdents64 call, or the
// snapshot whose entries stand for the folder's.
struct DirectorySearch::State {
    int folder = -1;
    const FolderSnapshot::Data* snapshot = nullptr;
    std::size_t nextStored = 0;
    SearchDetail detail = SearchDetail::Full;
    bool matchesAll = false;
    std::string mask;
    std::unique_ptr<std::byte[]> buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
    RecordReader reader{buffer.get()};

    ~State() { close(); }

    bool isOpen() const noexcept { return folder >= 0 || snapshot != nullptr; }

    void close() noexcept {
        if (folder >= 0)
            ::close(folder);
        folder = -1;
        snapshot = nullptr;
        nextStored = 0;
        reader.reset();
    }
    bool matches(std::string_view name) const { return matchesAll || NameMatchesMask(mask, name); }
    SystemStatus deliver(FindData& entry);
    SystemStatus deliverStored(FindData& entry);
    SystemStatus describe(unsigned char kind, const char* name, FindData& entry);
};

DirectorySearch::DirectorySearch() noexcept = default;
DirectorySearch::~DirectorySearch() = default;
DirectorySearch::DirectorySearch(DirectorySearch&& other) noexcept = default;

DirectorySearch& DirectorySearch::operator=(DirectorySearch&& other) noexcept = default;

bool DirectorySearch::IsOpen() const noexcept {
    return m_state && m_state->isOpen();
}

SystemStatus DirectorySearch::First(std::string_view pattern, SearchDetail detail,
                                    FindData& entry) {
    return First(pattern, detail, entry, FolderSnapshot(), SnapshotUse::IfUnchanged);
}

SystemStatus DirectorySearch::First(std::string_view pattern, SearchDetail detail, FindData& entry,
                                    const FolderSnapshot& snapshot, SnapshotUse use) {
    Close();
    const std::string folderText = PathDirPart(pattern);
    const std::string_view mask = pattern.substr(folderText.size());
    if (mask.empty())
        return kNoMoreEntries;
    const SystemResult<OpenedFolder> folder = OpenedFolder::Open(folderText);
    if (!folder.Succeeded())
        return folder.Status();
    return First(folder.Value(), mask, detail, entry, snapshot, use);
}

SystemStatus DirectorySearch::First(const OpenedFolder& opened, std::string_view mask,
                                    SearchDetail detail, FindData& entry,
                                    const FolderSnapshot& snapshot, SnapshotUse use) {
    Close();
    if (mask.empty())
        return kNoMoreEntries;
    if (!m_state)
        m_state = std::make_unique<State>();
    State& state = *m_state;
    state.detail = detail;
    state.mask.assign(mask);
    state.matchesAll = mask == "*" || mask == "*.*";
    const FolderSnapshot::Data* stored = snapshot.m_data.get();
    const int held = opened.Held().folder.get();
    struct statx now;
    if (stored && use == SnapshotUse::AsTaken) {
        state.snapshot = stored;
    } else if (stored && stored->reusable && stampOf(held, now, 0) &&
               posix::IdentityFromStatx(now) == stored->folder &&
               sameTime(now.stx_ctime, stored->changed) &&
               sameTime(now.stx_mtime, stored->written)) {
        state.snapshot = stored;
    } else {
        // The very folder held, now for reading.
        state.folder = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (state.folder < 0)
            return posix::ErrnoStatus();
    }
    const SystemStatus delivered = state.deliver(entry);
    if (delivered.Failed())
        Close();
    return delivered;
}

SystemStatus DirectorySearch::Next(FindData& entry) {
    if (!IsOpen())
        return SystemStatus::FromErrno(EBADF);
    return m_state->deliver(entry);
}

void DirectorySearch::Close() noexcept {
    if (m_state)
        m_state->close();
}

SystemStatus DirectorySearch::State::deliver(FindData& entry) {
    if (snapshot)
        return deliverStored(entry);
    SystemStatus end;
    while (const struct dirent64* record = reader.next(folder, end)) {
        const std::string_view name(record->d_name);
        if (!matches(name))
            continue;
        const SystemStatus described = describe(record->d_type, record->d_name, entry);
        // An entry removed since the folder was read is simply gone.
        if (described == SystemStatus::FromErrno(ENOENT))
            continue;
        if (described.Failed())
            return described;
        entry.FileName = name;
        return {};
    }
    return end;
}

// The same choices as a search of the folder makes, on the entries stored.
SystemStatus DirectorySearch::State::deliverStored(FindData& entry) {
    while (nextStored < snapshot->count) {
        const auto index = static_cast<std::uint32_t>(nextStored++);
        const FolderSnapshot::Data::Entry& stored = snapshot->entries()[index];
        const std::string_view name = snapshot->nameOf(stored);
        if (!matches(name))
            continue;
        if (stored.error == 0) {
            snapshot->describe(index, entry);
        } else if (kindSuffices(detail, stored.kind, name)) {
            describeFromKind(stored.kind, name, entry);
        } else if (stored.error == ENOENT) {
            continue;
        } else {
            return SystemStatus::FromErrno(stored.error);
        }
        entry.FileName = name;
        return {};
    }
    return snapshot->end;
}

SystemStatus DirectorySearch::State::describe(unsigned char kind, const char* name,
                                              FindData& entry) {
    if (kindSuffices(detail, kind, name)) {
        describeFromKind(kind, name, entry);
        return {};
    }
    struct statx status;
    if (::statx(folder, name, kStatxFlags, posix::kStatxMask, &status) != 0)
        return posix::ErrnoStatus();
    describeEntry(folder, name, status, entry);
    return {};
}

bool SearchFoundAll(std::uint32_t code) noexcept {
    return code == ENOENT;
}

} // namespace tavelin
