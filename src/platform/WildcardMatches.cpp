/*
 * Matches wildcard patterns byte by byte, backtracking to the last star only, and builds the
 * directory search's mask test on it, which retries a mask ending in ".*" without that tail.
 */
#include "platform/WildcardMatches.h"

namespace tavelin {

bool WildcardMatches(std::string_view pattern, std::string_view text) noexcept {
    constexpr std::size_t none = std::string_view::npos;
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t lastStar = none;
    std::size_t textAtStar = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            lastStar = p++;
            textAtStar = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (lastStar != none) {
            // Let the last star swallow one byte more and try again from there.
            p = lastStar + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest: "a*" against "a" leaves p on the star, which is skipped
    // here.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool NameMatchesMask(std::string_view mask, std::string_view name) noexcept {
    if (mask.empty())
        return false;
    if (WildcardMatches(mask, name))
        return true;
    // "*.*" is retried as "*", so "README" matches; "a.*" is retried as "a".
    return mask.ends_with(".*") && WildcardMatches(mask.substr(0, mask.size() - 2), name);
}

} // namespace tavelin
