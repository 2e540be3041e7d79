#include "platform/SystemMessage.h"

#include <climits>
#include <cstring>

namespace tavelin {

std::string SystemMessageText(std::uint32_t code) {
    // glibc makes up "Unknown error N" for a code it has no text for; the
    // program expects an empty text then.
    if (code > INT_MAX || strerrordesc_np(static_cast<int>(code)) == nullptr)
        return {};
    char buffer[256];
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

} // namespace tavelin
