#pragma once

#include "filelist/StringList.h"
#include "run/RunValues.h"
#include "run/RunWindow.h"

#include <string>
#include <vector>

namespace tavelin {

// Compresses, decompresses or leaves alone each listed file by its age, in
// list order, with one log line per file (two when a change fails). Ends
// early, with "Cancelled...", at the first file whose turn comes after Stop.
void RunFilePass(const TStringList& FileList, RunValues& run, RunWindow& window,
                 std::vector<std::string>& FLog);

} // namespace tavelin
