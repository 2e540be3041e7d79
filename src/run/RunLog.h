#pragma once

#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <string>

namespace tavelin {

// Replaces the file at logFilePath (program syntax) by the lines, each ended
// by CR LF, in one step: the old file stays whole until the new one is
// complete. On failure the caption says so; never throws.
void SaveRunLog(const RunLogLines& FLog, const std::string& logFilePath, RunWindow& window);

} // namespace tavelin
