#pragma once

#include <string_view>

namespace tavelin {

// True when every '*' of pattern stands for a run of bytes (none included),
// every '?' for exactly one byte and every other byte equals its own.
bool WildcardMatches(std::string_view pattern, std::string_view text) noexcept;

// The directory search's name test: WildcardMatches, and a mask ending in
// ".*" also matches the names its part before ".*" matches, so "*.*" and "*"
// match every name, names without a dot included.
bool NameMatchesMask(std::string_view mask, std::string_view name) noexcept;

} // namespace tavelin
