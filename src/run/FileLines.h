#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavelin {

// Status line 1 of a file's step: "(" index "/" last index ")" and what
// happens, e.g. ") Compressing...". lastIndex is the list's count - 1 as text.
void AssignFileCaption(std::string& out, std::size_t index, std::string_view lastIndex,
                       std::string_view what);

} // namespace tavelin
