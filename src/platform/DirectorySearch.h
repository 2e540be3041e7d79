#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileTime.h"
#include "platform/OpenedFolder.h"
#include "platform/SystemStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tavelin {

// One entry as the directory search reports it.
struct FindData {
    std::uint32_t FileAttributes = 0;
    FileTime LastWriteTime;
    std::int64_t FileSize = 0;
    FileIdentity Identity;
    // Points into the search; valid until it moves on or is closed.
    std::string_view FileName;
};

// How much the search finds out about each entry.
enum class SearchDetail {
    // Every field of every entry.
    Full,
    // For callers that only look for folders: an entry that is not a folder,
    // and "." and "..", may carry only its name and the kind bits (directory,
    // reparse point, system, hidden), its size, time and read-only bit zero.
    // Other folders are described fully. Saves a status query per file where
    // the system needs one (Linux); Windows' search describes every entry.
    KindOnly,
};

// A folder's entries read whole at one moment, each described fully, for
// reading folders ahead on other threads: a later search of the folder can
// deliver them instead of reading it again, when the folder is still the one
// read and unchanged (no name added, removed or renamed in it). Its entries
// are then described as they were when it was taken: a file's own change
// since (its size, time or mode) leaves its folder unchanged and is not seen.
// Any thread may take one; a search reads it on one.
class FolderSnapshot {
public:
    // Empty: stands for no folder, and a search given it reads the folder.
    FolderSnapshot() noexcept;
    ~FolderSnapshot();
    FolderSnapshot(FolderSnapshot&& other) noexcept;
    FolderSnapshot& operator=(FolderSnapshot&& other) noexcept;
    FolderSnapshot(const FolderSnapshot&) = delete;
    FolderSnapshot& operator=(const FolderSnapshot&) = delete;

    // Whether this system can take snapshots and tell a folder's changes
    // since; where it cannot, Take gives an empty snapshot.
    static bool Supported() noexcept;

    // Reads the folder a folder text names (PathDirPart of a pattern: empty
    // is the current folder), opened as a search opens it. Empty when the
    // folder cannot be opened. Given the Self of the parent folder's
    // snapshot, it describes ".." by that rather than asking again.
    static FolderSnapshot Take(std::string_view folderText, const FindData* parentSelf = nullptr);
    // The same for a folder held open.
    static FolderSnapshot Take(const OpenedFolder& folder, const FindData* parentSelf = nullptr);

    bool Empty() const noexcept { return m_data == nullptr; }

    // The folder itself as its "." entry describes it, if it was read.
    std::optional<FindData> Self() const;

    // A copy in memory of the calling thread's own, taking no more than it
    // needs: for snapshots kept long by another thread than the one that
    // took them, whose memory that thread could not use again.
    FolderSnapshot Copy() const;

private:
    friend class DirectorySearch;
    struct Data;
    std::unique_ptr<Data> m_data;
};

// How a search given a snapshot uses it.
enum class SnapshotUse {
    // The folder is opened as without a snapshot; the snapshot's entries are
    // delivered only if it is still the folder taken, unchanged since.
    IfUnchanged,
    // The snapshot's entries are delivered as taken, the folder not opened:
    // for a caller that took the snapshot just before, for the same purpose.
    AsTaken,
};

// The system's directory search: the entries of one folder whose names
// match a mask, one at a time, in the order the file system keeps them,
// "." and ".." included. On Linux a name may hold a backslash: it is
// reported like any other, and only a search of an OpenedFolder can reach
// below it. A folder that is a read-only btrfs subvolume (a snapshot) is
// reported as a reparse point, as a mount point is, so that no walk enters
// it. The folder stays open from First until Close, which the destructor
// also does.
class DirectorySearch {
public:
    DirectorySearch() noexcept;
    ~DirectorySearch();
    DirectorySearch(DirectorySearch&& other) noexcept;
    DirectorySearch& operator=(DirectorySearch&& other) noexcept;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Opens the folder part of pattern (program syntax, PathDirPart) and
    // delivers the first entry whose name matches its name part. Fails, the
    // search closed, when the folder cannot be searched or holds no such
    // entry (the system's code for "no more entries"). Closes a search still
    // open first.
    SystemStatus First(std::string_view pattern, SearchDetail detail, FindData& entry);
    // The same search of a folder of which a snapshot was taken: its
    // entries, name mask and detail applied, as the folder's own would be.
    // An empty snapshot leaves the search to the folder. The snapshot must
    // outlive the search.
    SystemStatus First(std::string_view pattern, SearchDetail detail, FindData& entry,
                       const FolderSnapshot& snapshot, SnapshotUse use);
    // The same search of a folder held open, for the entries matching mask.
    SystemStatus First(const OpenedFolder& folder, std::string_view mask, SearchDetail detail,
                       FindData& entry, const FolderSnapshot& snapshot, SnapshotUse use);

    // The next matching entry. Fails with the system's code for "no more
    // entries" when there is none, or with the code of a failure part-way;
    // the search stays open until Close.
    SystemStatus Next(FindData& entry);

    // Does nothing when the search is closed already.
    void Close() noexcept;

    bool IsOpen() const noexcept;

private:
    // Each system keeps its own state; made at the first search and reused
    // for every folder after it.
    struct State;
    std::unique_ptr<State> m_state;
};

// True for the codes with which a search ends having found all there is:
// no more entries, none matching, or the folder gone since it was found.
bool SearchFoundAll(std::uint32_t code) noexcept;

} // namespace tavelin
