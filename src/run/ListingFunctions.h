#pragma once

#include "filelist/SearchRec.h"

#include <cstdint>

namespace tavelin {

// The run's filter for GatherFileList: turns folders, system entries and the
// names the run excludes away, and adds each accepted file's size to the
// current run's listed total.
bool RunFileFilter(std::int32_t attrSet, const TSearchRec& entry);

// The run's walk filter for GatherFileList: turns away the folders whose
// names the run excludes.
bool RunFolderFilter(std::int32_t attrSet, const TSearchRec& entry);

// The run's abort function for GatherFileList: false once Stop was clicked.
// Pumps the window's messages at most once per 50 ms, so a Stop delivered by
// its own pump is reported by the next call.
bool RunStopPoll();

} // namespace tavelin
