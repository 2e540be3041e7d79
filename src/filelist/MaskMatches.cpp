/*
 * Checks a folder mask against path text, rejecting an empty mask and letting "*" alone match
 * empty text.
 */
#include "filelist/MaskMatches.h"

#include "platform/Errors.h"
#include "platform/WildcardMatches.h"

namespace tavelin {

bool MaskMatches(std::string_view mask, std::string_view text) {
    if (mask.empty())
        throw Exception("Search string cannot be blank");
    if (text.empty())
        return mask == "*";
    return WildcardMatches(mask, text);
}

} // namespace tavelin
