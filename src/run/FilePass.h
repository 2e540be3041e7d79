#pragma once

#include "filelist/StringList.h"
#include "run/RunContext.h"

#include <memory>

namespace tavelin {

// Compresses, decompresses or leaves alone each listed file by its age, in
// list order, with one log line per file (two when a change fails). Ends
// early, with "Cancelled...", at the first file whose turn comes after Stop;
// the change of a long file under way then ends between two of its parts,
// the file logged but neither counted as changed nor failed.
// The log keeps the list for its lines about the files.
void RunFilePass(std::shared_ptr<const TStringList> FileList, RunContext& run);

} // namespace tavelin
