#pragma once

#include "cli/CommandOptions.h"

namespace tavelin::cli {

// The program's exit statuses.
enum ExitStatus : int {
    kAllHandled = 0,
    kSomeFailed = 1,
    kBadUsage = 2,
    kStopped = 3,
    // The log could not be saved, or a file system cannot compress files.
    kCannotWork = 4
};

// The run the options ask for, from its checks to its summary: the paths
// listed one after the other into one log, each under its own anchor, with
// the window program's decisions, steps and log lines. Messages go to
// standard error, the summary to standard output. Gives the exit status.
int RunCommand(const CommandOptions& options);

// A typed path as the run lists it, in program syntax: a folder as every
// file below it ("\*"), a name with wildcards as it stands, a file as
// itself. Nothing when there is no such folder or file.
std::optional<std::string> PathMaskOf(std::string_view typed);

} // namespace tavelin::cli
