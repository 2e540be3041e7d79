#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The process's parameters as the system handed them over, program first.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments);
    // The parameters of a whole command line, cut by Windows' rule.
    static CommandLine OfWholeLine(std::string_view commandLine);

    // The n-th parameter (n from 1), or an empty text when there are fewer.
    std::string CommandLineParameter(int n) const;
    // True when the first parameter holds "/autorun" (case-sensitive,
    // anywhere in it): the program runs once, unattended, and ends.
    bool AsksForAutoRun() const;

private:
    std::vector<std::string> m_arguments;
};

} // namespace tavelin
