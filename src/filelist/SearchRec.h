#pragma once

#include "platform/DirectorySearch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

// One directory entry as the directory search delivers it.
struct TSearchRec {
    std::int64_t EntrySize = 0;
    std::uint32_t EntryAttributes = 0;
    std::string EntryName;
    // The hidden, system and directory bits whose entries the search skips.
    std::uint32_t ExcludeMask = 0;
    DirectorySearch SearchHandle;
    // The system's record of the current entry.
    FindData SystemData;
};

// Opens a search for pattern and delivers its first entry not excluded by
// searchAttr; 0, or the system's error code with the search already closed.
std::uint32_t SearchFirst(std::string_view pattern, std::int32_t searchAttr, TSearchRec& record,
                          SearchDetail detail = SearchDetail::Full);
// The same, delivering the snapshot's entries as DirectorySearch::First does.
std::uint32_t SearchFirst(std::string_view pattern, std::int32_t searchAttr, TSearchRec& record,
                          SearchDetail detail, const FolderSnapshot& snapshot, SnapshotUse use);

// The same, for the entries of a folder held open that match mask.
std::uint32_t SearchFirst(const OpenedFolder& folder, std::string_view mask,
                          std::int32_t searchAttr, TSearchRec& record, SearchDetail detail,
                          const FolderSnapshot& snapshot, SnapshotUse use);

// 0 with the next entry, or a nonzero code when there is none.
std::uint32_t SearchNext(TSearchRec& record);

// Closes the search; does nothing when it is closed already.
void SearchEnd(TSearchRec& record) noexcept;

} // namespace tavelin
