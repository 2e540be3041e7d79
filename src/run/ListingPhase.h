#pragma once

#include "filelist/StringList.h"
#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <string>
#include <string_view>

namespace tavelin {

// Lists every file below the path that the run's filter accepts, stoppable
// through the run's stop function. True when the listing was stopped or
// failed; the log then says so.
[[nodiscard]] bool ListingFailed(std::string_view pathMask, TStringList& FileList,
                                 RunWindow& window, RunLogLines& FLog);

} // namespace tavelin
