#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileTime.h"

#include <cstdint>
#include <memory>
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

// The system's directory search: the entries of one folder whose names
// match a mask, one at a time, in the order the file system keeps them,
// "." and ".." included. A name holding a backslash is never reported, as
// program syntax cannot name it. The folder stays open from First until
// Close, which the destructor also does.
class DirectorySearch {
public:
    DirectorySearch() noexcept;
    ~DirectorySearch();
    DirectorySearch(DirectorySearch&& other) noexcept;
    DirectorySearch& operator=(DirectorySearch&& other) noexcept;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Opens the folder part of pattern (program syntax, PathDirPart) and
    // delivers the first entry whose name matches its name part. False, with
    // the last error set and the search closed, when the folder cannot be
    // searched or holds no such entry. Closes a search still open first.
    bool First(std::string_view pattern, SearchDetail detail, FindData& entry);

    // The next matching entry. False, with the last error set, when there is
    // none or the system fails part-way; the search stays open until Close.
    bool Next(FindData& entry);

    // Does nothing when the search is closed already.
    void Close() noexcept;

    bool IsOpen() const noexcept;

private:
    // Each system keeps its own state; made at the first search and reused
    // for every folder after it.
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tavelin
