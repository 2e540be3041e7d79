/*
 * Keeps the process's parameters, program first, and hands them out by position; OfWholeLine asks
 * the splitter for parameter 0, 1, 2 and so on until it yields an empty text.
 */
#include "shell/core/CommandLine.h"

#include "platform/CommandLineSplitting.h"

#include <utility>

namespace tavelin {

CommandLine::CommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

CommandLine CommandLine::OfWholeLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    for (int n = 0;; ++n) {
        std::string parameter = ParameterOfCommandLine(commandLine, n);
        if (parameter.empty())
            return CommandLine(std::move(arguments));
        arguments.push_back(std::move(parameter));
    }
}

// Index 0 is the program, so n below 1 or at least the count gives an empty text; with {prog,
// "/autorun"}, n=1 gives "/autorun".
std::string CommandLine::CommandLineParameter(int n) const {
    if (n < 1 || static_cast<std::size_t>(n) >= m_arguments.size())
        return {};
    return m_arguments[static_cast<std::size_t>(n)];
}

bool CommandLine::AsksForAutoRun() const {
    return CommandLineParameter(1).find("/autorun") != std::string::npos;
}

} // namespace tavelin
