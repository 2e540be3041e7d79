#pragma once

#include <array>
#include <string_view>

namespace tavelin {

// The help window's text, one entry per line of the memo.
extern const std::array<std::string_view, 35> kHelpLines;

} // namespace tavelin
