#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// The n-th parameter (0 is the program itself) of a whole command line as
// Windows hands it over, cut by Windows' rule: blanks and control characters
// separate, double quotes group and are dropped, an empty quoted pair counts
// as a blank. Empty when the line ends before it.
std::string ParameterOfCommandLine(std::string_view commandLine, int n);

} // namespace tavelin
