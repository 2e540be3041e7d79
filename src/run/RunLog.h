#pragma once

#include "run/RunWindow.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// Appends the line "first - second": what the caption and the status line show.
void AddLogLine(std::vector<std::string>& log, std::string_view first, std::string_view second);

// Replaces the file at logFilePath (program syntax) by the lines, each ended
// by CR LF, in one step: the old file stays whole until the new one is
// complete. On failure the caption says so; never throws.
void SaveRunLog(const std::vector<std::string>& FLog, const std::string& logFilePath,
                RunWindow& window);

} // namespace tavelin
