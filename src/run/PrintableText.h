#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// Appends the text with every control character, and every character that
// text viewers take as a line break, written as "<U+XXXX>", so that a file
// name can never begin a line of its own in the log or the window.
void AppendPrintable(std::string& out, std::string_view text);

} // namespace tavelin
