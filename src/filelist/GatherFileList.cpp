#include "filelist/GatherFileList.h"

#include "filelist/FolderReadAhead.h"
#include "filelist/MaskMatches.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavelin {

namespace {

constexpr std::int32_t kWalkSearchAttr = faHidden | faSysFile | faDirectory;
constexpr std::int32_t kEverySearchAttr = faAnyFile;

// Threads that read folders ahead of the walk: one per core, as a cache in
// memory gains by running them beside the walk, and at least two, as a cold
// one gains by asking the disk for several folders at once. Measured on 2
// cores (bench/listing's README has the figures): 2 threads were as fast as
// 4 and 8 cold, and faster than either warm.
unsigned folderReadAheadThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

bool isWalkedFolder(const TSearchRec& entry) {
    if (entry.EntryName == "." || entry.EntryName == "..")
        return false;
    // A folder that is a reparse point (a mount point here; a junction or a
    // directory link on Windows) is not entered: it leads out of the drive
    // or back up the tree, where the walk would never end.
    return (entry.EntryAttributes & faDirectory) && !(entry.EntryAttributes & faReparsePoint);
}

bool isTaken(TAttrMatchMode mode, std::int32_t attrSet, TFileMatchFunc filter,
             const TSearchRec& entry) {
    const auto wanted = static_cast<std::uint32_t>(attrSet);
    const std::uint32_t word = entry.EntryAttributes;
    switch (mode) {
    case TAttrMatchMode::mmAny:
        return true;
    case TAttrMatchMode::mmExact:
        return word == wanted;
    case TAttrMatchMode::mmAllOf:
        return (word & wanted) == wanted;
    case TAttrMatchMode::mmOnlyOf:
        return (word & ~wanted) == 0;
    case TAttrMatchMode::mmCustom:
        return filter != nullptr && filter(attrSet, entry);
    }
    return false;
}

// One call's state: the folders found, and what the call was asked for.
// With full paths the folders go into the result list's own tree, so that
// each entry keeps only its name; else into one of the call's own.
class Gatherer {
public:
    Gatherer(std::int32_t attrSet, TStringList& resultList, TAttrMatchMode matchMode,
             TGatherOptions options, TFileMatchFunc filterFunc, TFileAbortFunc abortFunc,
             TFileMatchFunc walkFilter)
        : m_attrSet(attrSet), m_resultList(resultList), m_matchMode(matchMode), m_options(options),
          m_filterFunc(filterFunc), m_abortFunc(abortFunc), m_walkFilter(walkFilter),
          m_searchAttr(matchMode == TAttrMatchMode::mmExact || matchMode == TAttrMatchMode::mmOnlyOf
                           ? attrSet
                           : kEverySearchAttr),
          m_tree(options & lfFullPaths ? resultList.Folders() : m_ownTree) {}
    // No folder stays open once the listing is done, however it ended.
    ~Gatherer() { m_tree.LetGoHeld(); }
    Gatherer(const Gatherer&) = delete;
    Gatherer& operator=(const Gatherer&) = delete;

    bool aborted() const { return m_aborted; }

    void addTop(std::string_view folderText) { m_top = m_tree.AddTop(folderText); }

    // Appends every folder below the top one, level by level, each folder
    // read once, ahead of the walk by readAheadThreads threads, and its
    // snapshot kept for its listing.
    void collectFolders(unsigned readAheadThreads) {
        const bool snapshots = FolderSnapshot::Supported();
        FolderReadAhead readAhead(m_tree, snapshots ? readAheadThreads : 0);
        if (snapshots)
            readAhead.Add(m_top, std::nullopt);
        std::uint32_t folder = m_top;
        for (; folder < m_tree.Count(); ++folder) {
            FolderSnapshot snapshot = snapshots ? readAhead.TakeNext() : FolderSnapshot();
            const bool goneOn = walkFolder(folder, snapshot, snapshots ? &readAhead : nullptr);
            m_snapshots.push_back(std::move(snapshot));
            if (!goneOn)
                break;
        }
        // The folders found but not walked when the walk ended early are
        // listed all the same: what was read of them is used, no more read.
        readAhead.Stop();
        if (snapshots) {
            while (m_snapshots.size() < m_tree.Count() - m_top)
                m_snapshots.push_back(readAhead.TakeNextIfRead());
        }
    }

    // Lists the folders found, those the folder mask takes if it is asked for.
    void listFolders(std::string_view nameMask, std::string_view folderMask) {
        const auto folderCount = static_cast<std::uint32_t>(m_tree.Count());
        for (std::uint32_t folder = m_top; folder < folderCount; ++folder) {
            FolderSnapshot snapshot;
            if (folder - m_top < m_snapshots.size())
                snapshot = std::move(m_snapshots[folder - m_top]);
            if (m_options & lfMaskedFolders) {
                m_text.clear();
                m_tree.AppendPath(folder, m_text);
                if (!MaskMatches(folderMask, m_text))
                    continue;
            }
            collectFolderFiles(folder, nameMask, snapshot);
        }
    }

private:
    // Walks one folder; false when the abort function ended the walk.
    bool walkFolder(std::uint32_t folder, const FolderSnapshot& snapshot,
                    FolderReadAhead* readAhead) {
        const SystemResult<std::shared_ptr<const OpenedFolder>> opened = m_tree.Open(folder);
        if (!opened.Succeeded()) {
            noteIfFailed(folder, opened.Status().Code());
            return true;
        }
        // Its subfolders' ".." is this folder, as its own "." describes it.
        const std::optional<FindData> self = readAhead ? snapshot.Self() : std::nullopt;
        std::uint32_t code = SearchFirst(*opened.Value(), "*.*", kWalkSearchAttr, m_entry,
                                         SearchDetail::KindOnly, snapshot, SnapshotUse::AsTaken);
        for (; code == 0; code = SearchNext(m_entry)) {
            if (!goOn()) {
                SearchEnd(m_entry);
                return false;
            }
            if (isWalkedFolder(m_entry) &&
                (m_walkFilter == nullptr || m_walkFilter(m_attrSet, m_entry))) {
                const std::uint32_t subfolder = m_tree.Add(folder, m_entry.EntryName);
                if (readAhead)
                    readAhead->Add(subfolder, self);
            }
        }
        noteIfFailed(folder, code);
        SearchEnd(m_entry);
        if (readAhead)
            readAhead->Wake();
        return true;
    }

    // The snapshot taken in the walk stands for the folder if the folder is
    // still the same and unchanged now; else the folder is read again here.
    void collectFolderFiles(std::uint32_t folder, std::string_view nameMask,
                            const FolderSnapshot& snapshot) {
        // Once aborted, a folder is searched only if the abort function now
        // says to go on: one that keeps answering false (Stop was clicked)
        // would let nothing in anyway, and searching every remaining folder
        // of a large tree only to hear it again takes seconds.
        if (m_aborted && !goOn())
            return;
        const SystemResult<std::shared_ptr<const OpenedFolder>> opened = m_tree.Open(folder);
        if (!opened.Succeeded()) {
            noteIfFailed(folder, opened.Status().Code());
            return;
        }
        std::uint32_t code = SearchFirst(*opened.Value(), nameMask, m_searchAttr, m_entry,
                                         SearchDetail::Full, snapshot, SnapshotUse::IfUnchanged);
        for (; code == 0; code = SearchNext(m_entry)) {
            if (!goOn()) {
                code = 0;
                break;
            }
            if (isTaken(m_matchMode, m_attrSet, m_filterFunc, m_entry))
                add(folder);
        }
        noteIfFailed(folder, code);
        SearchEnd(m_entry);
    }

    // A folder left unread or read only in part, for its own error line.
    void noteIfFailed(std::uint32_t folder, std::uint32_t code) {
        if (code != 0 && !SearchFoundAll(code))
            m_tree.NoteUnsearched(folder, code);
    }

    bool goOn() {
        if (m_abortFunc == nullptr || m_abortFunc())
            return true;
        m_aborted = true;
        return false;
    }

    void add(std::uint32_t folder) {
        std::optional<TCustomSearchRecObj> record;
        if (m_options & lfAttachInfo)
            record =
                TCustomSearchRecObj{m_entry.EntrySize, m_entry.SystemData.LastWriteTime,
                                    m_entry.SystemData.FileAttributes, m_entry.SystemData.Identity};
        if (m_options & lfFullPaths)
            m_resultList.Add(folder, m_entry.EntryName, record);
        else
            m_resultList.Add(m_entry.EntryName, record);
    }

    const std::int32_t m_attrSet;
    TStringList& m_resultList;
    const TAttrMatchMode m_matchMode;
    const TGatherOptions m_options;
    const TFileMatchFunc m_filterFunc;
    const TFileAbortFunc m_abortFunc;
    const TFileMatchFunc m_walkFilter;
    const std::int32_t m_searchAttr;
    bool m_aborted = false;
    FolderTree m_ownTree;
    FolderTree& m_tree;
    // This call's first folder: the tree may hold those of earlier calls.
    std::uint32_t m_top = 0;
    // Each walked folder's snapshot, by its number from the top folder on,
    // until the folder is listed.
    std::vector<FolderSnapshot> m_snapshots;
    // One search and a reused text buffer serve every folder of the call.
    TSearchRec m_entry;
    std::string m_text;
};

} // namespace

bool GatherFileList(std::string_view PathMask, std::int32_t AttrSet, TStringList& ResultList,
                    TAttrMatchMode MatchMode, TGatherOptions ListOptions,
                    std::string_view FolderMask, TFileMatchFunc FilterFunc,
                    TFileAbortFunc AbortFunc, TFileMatchFunc WalkFilter) {
    return GatherFileListReadingAhead(folderReadAheadThreads(), PathMask, AttrSet, ResultList,
                                      MatchMode, ListOptions, FolderMask, FilterFunc, AbortFunc,
                                      WalkFilter);
}

bool GatherFileListReadingAhead(unsigned readAheadThreads, std::string_view PathMask,
                                std::int32_t AttrSet, TStringList& ResultList,
                                TAttrMatchMode MatchMode, TGatherOptions ListOptions,
                                std::string_view FolderMask, TFileMatchFunc FilterFunc,
                                TFileAbortFunc AbortFunc, TFileMatchFunc WalkFilter) {
    const std::string nameMask = PathNamePart(PathMask);
    const std::string rootFolder = PathDirPart(PathMask);
    Gatherer gatherer(AttrSet, ResultList, MatchMode, ListOptions, FilterFunc, AbortFunc,
                      WalkFilter);
    gatherer.addTop(rootFolder);
    if (ListOptions & lfRecurse)
        gatherer.collectFolders(readAheadThreads);
    gatherer.listFolders(nameMask, FolderMask);
    return !gatherer.aborted();
}

} // namespace tavelin
