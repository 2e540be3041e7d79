/*
 * Returns the nth stored argument for n of 1 or more. With three arguments, 1 and 2 are returned,
 * while 0, negatives and 3 give an empty string.
 */
#include "shell/CommandLine.h"

#include <utility>

namespace tavelin {

CommandLine::CommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

std::string CommandLine::CommandLineParameter(int n) const {
    if (n < 1 || static_cast<std::size_t>(n) >= m_arguments.size())
        return {};
    return m_arguments[static_cast<std::size_t>(n)];
}

} // namespace tavelin
