/*
 * Wraps a platform search handle in the TSearchRec cursor. SearchFirst opens a search, either by
 * pattern or within an opened folder, and SearchNext advances it. Both deliver only entries whose
 * hidden, system or directory bits the search attribute allows, copying size, attributes and name
 * into the record's Entry fields. A zero return means an entry was delivered; any other value is
 * the failing status code. SearchFirst closes the search itself when no first entry can be
 * delivered, while after SearchNext the caller ends it with SearchEnd.
 */
#include "filelist/SearchRec.h"

#include "platform/FileAttributes.h"

namespace tavelin {

namespace {

// Only these bits can get an entry skipped; an entry with none of them, such as a plain file,
// passes whatever searchAttr asks.
constexpr std::uint32_t kSkippableBits = faHidden | faSysFile | faDirectory;

std::uint32_t deliverEntry(TSearchRec& record) {
    // Skipped entries are passed over here, so a search whose every entry is excluded ends with
    // Next's failure code.
    while (record.SystemData.FileAttributes & record.ExcludeMask) {
        if (const SystemStatus next = record.SearchHandle.Next(record.SystemData); next.Failed())
            return next.Code();
    }
    record.EntrySize = record.SystemData.FileSize;
    record.EntryAttributes = record.SystemData.FileAttributes;
    record.EntryName.assign(record.SystemData.FileName);
    return 0;
}

// The first entry of a search opened with status first; the search is
// closed when there is none.
std::uint32_t firstDelivered(TSearchRec& record, SystemStatus first) {
    if (first.Failed())
        return first.Code();
    const std::uint32_t code = deliverEntry(record);
    if (code != 0)
        SearchEnd(record);
    return code;
}

} // namespace

std::uint32_t SearchFirst(std::string_view pattern, std::int32_t searchAttr, TSearchRec& record,
                          SearchDetail detail) {
    return SearchFirst(pattern, searchAttr, record, detail, FolderSnapshot(),
                       SnapshotUse::IfUnchanged);
}

std::uint32_t SearchFirst(std::string_view pattern, std::int32_t searchAttr, TSearchRec& record,
                          SearchDetail detail, const FolderSnapshot& snapshot, SnapshotUse use) {
    // For example, a searchAttr of faHidden gives a mask of faSysFile | faDirectory, so hidden
    // files pass while system files and folders are skipped.
    record.ExcludeMask = ~static_cast<std::uint32_t>(searchAttr) & kSkippableBits;
    return firstDelivered(
        record, record.SearchHandle.First(pattern, detail, record.SystemData, snapshot, use));
}

std::uint32_t SearchFirst(const OpenedFolder& folder, std::string_view mask,
                          std::int32_t searchAttr, TSearchRec& record, SearchDetail detail,
                          const FolderSnapshot& snapshot, SnapshotUse use) {
    record.ExcludeMask = ~static_cast<std::uint32_t>(searchAttr) & kSkippableBits;
    return firstDelivered(
        record, record.SearchHandle.First(folder, mask, detail, record.SystemData, snapshot, use));
}

std::uint32_t SearchNext(TSearchRec& record) {
    if (const SystemStatus next = record.SearchHandle.Next(record.SystemData); next.Failed())
        return next.Code();
    return deliverEntry(record);
}

void SearchEnd(TSearchRec& record) noexcept {
    record.SearchHandle.Close();
}

} // namespace tavelin
