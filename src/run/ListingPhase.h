#pragma once

#include "filelist/StringList.h"
#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <span>
#include <string>
#include <string_view>

namespace tavelin {

// Lists every file below the paths that the run's filters accept, path after
// path into one list, stoppable through the run's stop function. True when
// the listing was stopped or failed; the log then says so.
[[nodiscard]] bool ListingFailed(std::span<const std::string> pathMasks, TStringList& FileList,
                                 RunWindow& window, RunLogLines& FLog);

} // namespace tavelin
