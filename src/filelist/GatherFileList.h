#pragma once

#include "filelist/SearchRec.h"
#include "filelist/StringList.h"

#include <cstdint>
#include <string_view>

namespace tavelin {

enum class TAttrMatchMode : std::uint8_t {
    mmAny = 0,
    mmExact = 1,
    mmAllOf = 2,
    mmOnlyOf = 3,
    mmCustom = 4
};

using TGatherOptions = std::uint8_t;
inline constexpr TGatherOptions lfFullPaths = 1;
inline constexpr TGatherOptions lfRecurse = 2;
inline constexpr TGatherOptions lfMaskedFolders = 4;
inline constexpr TGatherOptions lfAttachInfo = 8;

// Answers true to take the entry.
using TFileMatchFunc = bool (*)(std::int32_t attrSet, const TSearchRec& entry);
// Answers true to go on, false to abort.
using TFileAbortFunc = bool (*)();

// Lists the entries below PathMask's folder that match its name mask, folder
// after folder in breadth-first order. False when AbortFunc answered false.
// WalkFilter, if given, is asked about each folder found: one it turns away
// is not walked, nor anything below it.
bool GatherFileList(std::string_view PathMask, std::int32_t AttrSet, TStringList& ResultList,
                    TAttrMatchMode MatchMode, TGatherOptions ListOptions,
                    std::string_view FolderMask, TFileMatchFunc FilterFunc,
                    TFileAbortFunc AbortFunc, TFileMatchFunc WalkFilter = nullptr);

// The same, with readAheadThreads threads reading folders ahead of the walk
// (none: each folder is read when the walk comes to it); GatherFileList
// takes the number measured best. The result does not depend on it.
bool GatherFileListReadingAhead(unsigned readAheadThreads, std::string_view PathMask,
                                std::int32_t AttrSet, TStringList& ResultList,
                                TAttrMatchMode MatchMode, TGatherOptions ListOptions,
                                std::string_view FolderMask, TFileMatchFunc FilterFunc,
                                TFileAbortFunc AbortFunc, TFileMatchFunc WalkFilter = nullptr);

} // namespace tavelin
