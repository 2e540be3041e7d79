#pragma once

#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <optional>
#include <string>

namespace tavelin {

// Lines naming the files the program's start made read-only again after an
// interrupted run, first in a run's log.
void AddRepairedFiles(RunLogLines& FLog);

// Replaces the file at logFilePath (program syntax) by the lines, each ended
// by CR LF, in one step: the old file stays whole until the new one is
// complete. On failure the caption says so and the system's reason is
// returned; nothing when the log was saved. Never throws.
std::optional<std::string> SaveRunLog(const RunLogLines& FLog, const std::string& logFilePath,
                                      RunWindow& window);

} // namespace tavelin
