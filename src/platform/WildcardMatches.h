#pragma once

#include <string_view>

namespace tavelin {

// True when every '*' of pattern stands for a run of bytes (none included),
// every '?' for exactly one byte and every other byte equals its own.
bool WildcardMatches(std::string_view pattern, std::string_view text) noexcept;

} // namespace tavelin
