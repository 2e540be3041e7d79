#include "platform/CommandLineSplitting.h"

namespace tavelin {

namespace {

bool isSeparator(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Cuts the parameter that starts at or after position, moving position past it.
std::string cutParameter(std::string_view line, std::size_t& position) {
    for (;;) {
        while (position < line.size() && isSeparator(line[position]))
            ++position;
        if (line.substr(position, 2) != "\"\"")
            break;
        position += 2;
    }
    std::string parameter;
    while (position < line.size() && !isSeparator(line[position])) {
        if (line[position] != '"') {
            parameter += line[position++];
            continue;
        }
        const std::size_t closing = line.find('"', position + 1);
        const std::size_t end = closing == std::string_view::npos ? line.size() : closing;
        parameter += line.substr(position + 1, end - position - 1);
        position = closing == std::string_view::npos ? end : end + 1;
    }
    return parameter;
}

} // namespace

std::string ParameterOfCommandLine(std::string_view commandLine, int n) {
    // The line is a C string on Windows: a zero character ends it.
    const std::string_view line = commandLine.substr(0, commandLine.find('\0'));
    std::size_t position = 0;
    std::string parameter = cutParameter(line, position);
    for (int index = 0; index < n && !parameter.empty(); ++index)
        parameter = cutParameter(line, position);
    return parameter;
}

} // namespace tavelin
