#pragma once

#include <string_view>

namespace tavelin {

// The folder-mask test: '*' stands for any run of characters (none
// included), '?' for exactly one, every other character must be equal, case
// counting. The mask "*" alone matches the empty text. Raises an Exception
// "Search string cannot be blank" for an empty mask.
bool MaskMatches(std::string_view mask, std::string_view text);

} // namespace tavelin
