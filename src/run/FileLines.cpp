#include "run/FileLines.h"

#include <charconv>

namespace tavelin {

void AssignFileCaption(std::string& out, std::size_t index, std::string_view lastIndex,
                       std::string_view what) {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, index).ptr;
    out.assign("(").append(number, end).append("/").append(lastIndex).append(what);
}

} // namespace tavelin
