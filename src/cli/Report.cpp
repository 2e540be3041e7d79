/*
 * Writes one message line to standard error, prefixed with the program name, and flushes it at
 * once.
 */
#include "cli/Report.h"

#include "cli/CommandOptions.h"

#include <cstdio>

namespace tavelin::cli {

void Report(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", kProgramName, static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
}

} // namespace tavelin::cli
