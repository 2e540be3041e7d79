#pragma once

#include "run/RunLogLines.h"
#include "run/RunWindow.h"

#include <optional>
#include <string>

namespace tavelin {

// Lines naming the files the program's start made read-only again after an
// interrupted run, first in a run's log.
void AddRepairedFiles(RunLogLines& FLog);

// Begins the file that is to replace the one at logFilePath (program
// syntax): each line of the log, those so far and those to come, is written
// into it as it is added, while the old file stays as it is. Only where the
// system keeps the file unnamed until it is complete (Linux), so that a run
// killed meanwhile leaves nothing behind; elsewhere, or when the file cannot
// be begun, SaveRunLog writes it at the end, and says why if that fails.
void BeginRunLog(RunLogLines& FLog, const std::string& logFilePath);

// Replaces the file at logFilePath by the lines, each ended by CR LF, in one
// step: by the file BeginRunLog began, else by one written now. The old file
// stays whole until the new one is complete, and when the program ends
// before. On failure the caption says so and the system's reason is
// returned; nothing when the log was saved. Never throws.
std::optional<std::string> SaveRunLog(RunLogLines& FLog, const std::string& logFilePath,
                                      RunWindow& window);

} // namespace tavelin
