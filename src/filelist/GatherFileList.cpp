#include "filelist/GatherFileList.h"

#include "filelist/MaskMatches.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"

#include <optional>
#include <string>

namespace tavelin {

namespace {

constexpr std::int32_t kWalkSearchAttr = 0x16;
constexpr std::int32_t kEverySearchAttr = 0x3F;

// Keeps the list in its update state for as long as it lives.
class UpdateScope {
public:
    explicit UpdateScope(TStringList& list) noexcept : m_list(list) { m_list.BeginUpdate(); }
    ~UpdateScope() { m_list.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TStringList& m_list;
};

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

// One call's state: the folder texts found, and what the call was asked for.
class Gatherer {
public:
    Gatherer(std::int32_t attrSet, TStringList& resultList, TAttrMatchMode matchMode,
             TGatherOptions options, TFileMatchFunc filterFunc, TFileAbortFunc abortFunc)
        : m_attrSet(attrSet), m_resultList(resultList), m_matchMode(matchMode), m_options(options),
          m_filterFunc(filterFunc), m_abortFunc(abortFunc),
          m_searchAttr(matchMode == TAttrMatchMode::mmExact || matchMode == TAttrMatchMode::mmOnlyOf
                           ? attrSet
                           : kEverySearchAttr) {}

    bool aborted() const { return m_aborted; }
    TStringList& folderList() { return m_folderList; }

    // Appends every folder below those in the list, level by level.
    void collectFolders() {
        for (std::size_t index = 0; index < m_folderList.Count(); ++index) {
            m_folder.assign(m_folderList.Strings(index));
            m_pattern.assign(m_folder).append("*.*");
            for (std::uint32_t code =
                     SearchFirst(m_pattern, kWalkSearchAttr, m_entry, SearchDetail::KindOnly);
                 code == 0; code = SearchNext(m_entry)) {
                if (!goOn()) {
                    SearchEnd(m_entry);
                    return;
                }
                if (isWalkedFolder(m_entry)) {
                    m_text.assign(m_folder).append(m_entry.EntryName).push_back('\\');
                    m_folderList.Add(m_text);
                }
            }
            SearchEnd(m_entry);
        }
    }

    void collectFolderFiles(std::size_t index, std::string_view nameMask) {
        // Once aborted, a folder is searched only if the abort function now
        // says to go on: one that keeps answering false (Stop was clicked)
        // would let nothing in anyway, and searching every remaining folder
        // of a large tree only to hear it again takes seconds.
        if (m_aborted && !goOn())
            return;
        m_folder.assign(m_folderList.Strings(index));
        m_pattern.assign(m_folder).append(nameMask);
        for (std::uint32_t code = SearchFirst(m_pattern, m_searchAttr, m_entry); code == 0;
             code = SearchNext(m_entry)) {
            if (!goOn())
                break;
            if (isTaken(m_matchMode, m_attrSet, m_filterFunc, m_entry))
                add();
        }
        SearchEnd(m_entry);
    }

private:
    bool goOn() {
        if (m_abortFunc == nullptr || m_abortFunc())
            return true;
        m_aborted = true;
        return false;
    }

    void add() {
        std::optional<TCustomSearchRecObj> record;
        if (m_options & lfAttachInfo)
            record =
                TCustomSearchRecObj{m_entry.EntrySize, m_entry.SystemData.LastWriteTime,
                                    m_entry.SystemData.FileAttributes, m_entry.SystemData.Identity};
        if (m_options & lfFullPaths) {
            m_text.assign(m_folder).append(m_entry.EntryName);
            m_resultList.Add(m_text, record);
        } else {
            m_resultList.Add(m_entry.EntryName, record);
        }
    }

    const std::int32_t m_attrSet;
    TStringList& m_resultList;
    const TAttrMatchMode m_matchMode;
    const TGatherOptions m_options;
    const TFileMatchFunc m_filterFunc;
    const TFileAbortFunc m_abortFunc;
    const std::int32_t m_searchAttr;
    bool m_aborted = false;
    TStringList m_folderList;
    // One search and reused text buffers serve every folder of the call.
    TSearchRec m_entry;
    std::string m_folder;
    std::string m_pattern;
    std::string m_text;
};

} // namespace

bool GatherFileList(std::string_view PathMask, std::int32_t AttrSet, TStringList& ResultList,
                    TAttrMatchMode MatchMode, TGatherOptions ListOptions,
                    std::string_view FolderMask, TFileMatchFunc FilterFunc,
                    TFileAbortFunc AbortFunc) {
    const std::string nameMask = PathNamePart(PathMask);
    const std::string rootFolder = PathDirPart(PathMask);
    const UpdateScope updating(ResultList);
    // Declared after the update scope, so the folder list and the open search
    // are gone before the list leaves its update state, also on an error.
    Gatherer gatherer(AttrSet, ResultList, MatchMode, ListOptions, FilterFunc, AbortFunc);
    gatherer.folderList().Add(rootFolder);
    if (ListOptions & lfRecurse)
        gatherer.collectFolders();
    const std::size_t folderCount = gatherer.folderList().Count();
    for (std::size_t index = 0; index < folderCount; ++index) {
        if (!(ListOptions & lfMaskedFolders) ||
            MaskMatches(FolderMask, gatherer.folderList().Strings(index)))
            gatherer.collectFolderFiles(index, nameMask);
    }
    return !gatherer.aborted();
}

} // namespace tavelin
