#pragma once

#include <string_view>

namespace tavelin {

// Starts the program, found by a bare name such as "notepad" or "defrag" the
// way the system's shell finds programs (on Linux: in the PATH entries that
// are full paths, for root only where no one else could have put the program
// or swap it, and "notepad" is the desktop's viewer), with the parameters; returns at once, waits
// for nothing and reports nothing.
void ShellOpen(std::string_view program, std::string_view parameters);

} // namespace tavelin
