#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The n-th parameter (0 is the program itself) of a whole command line as
// Windows hands it over, cut by Windows' rule: blanks and control characters
// separate, double quotes group and are dropped, an empty quoted pair counts
// as a blank. Empty when the line ends before it.
std::string ParameterOfCommandLine(std::string_view commandLine, int n);

// The process's parameters as the system handed them over, program first.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments);
    // The parameters of a whole command line, cut by Windows' rule.
    static CommandLine OfWholeLine(std::string_view commandLine);

    // The n-th parameter (n from 1), or an empty text when there are fewer.
    std::string CommandLineParameter(int n) const;

private:
    std::vector<std::string> m_arguments;
};

} // namespace tavelin
