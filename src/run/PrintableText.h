#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// Appends the text with every control and format character, and the line
// and paragraph separators, written as "<U+XXXX>" (more digits where the
// code point needs them), so that a file name can never begin a line of its
// own in the log or the window, nor turn text around or hide it there.
void AppendPrintable(std::string& out, std::string_view text);

} // namespace tavelin
