#include "platform/ProgramErrors.h"

namespace tavelin {

const char* ProgramErrorText(std::uint32_t code) noexcept {
    switch (code) {
    case kErrorNotTheListedFile:
        return "The path no longer leads to the file that was listed";
    case kErrorSharedData:
        return "The data is shared with a snapshot or another file, so rewriting it would take "
               "more space, not less";
    default:
        return nullptr;
    }
}

} // namespace tavelin
