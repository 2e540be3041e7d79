#pragma once

#include <string_view>

namespace tavelin {

// Starts the program found on PATH (or the desktop's viewer for "notepad")
// detached, without a shell; returns at once and reports nothing.
void ShellOpen(std::string_view program, std::string_view parameters);

} // namespace tavelin
