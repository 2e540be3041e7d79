#include "platform/Paths.h"

namespace tavelin {

namespace {

// Names hold no backslash or colon on any system the program runs on, and
// in UTF-8 no byte of a multi-byte character can be mistaken for either.
std::size_t afterLastSeparator(std::string_view path) {
    const std::size_t at = path.find_last_of("\\:");
    return at == std::string_view::npos ? 0 : at + 1;
}

} // namespace

std::string PathDirPart(std::string_view path) {
    return std::string(path.substr(0, afterLastSeparator(path)));
}

std::string PathNamePart(std::string_view path) {
    return std::string(path.substr(afterLastSeparator(path)));
}

} // namespace tavelin
