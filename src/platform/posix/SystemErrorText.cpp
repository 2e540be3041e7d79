#include "platform/SystemError.h"

#include "platform/ProgramErrors.h"

#include <climits>
#include <cstring>

namespace tavelin {

std::string SystemErrorText(std::uint32_t code) {
    if (const char* text = ProgramErrorText(code))
        return text;
    // glibc makes up "Unknown error N" for a code it has no text for; the
    // program expects an empty text then.
    if (code > INT_MAX || strerrordesc_np(static_cast<int>(code)) == nullptr)
        return {};
    char buffer[256];
    return TrimmedErrorText(strerror_r(static_cast<int>(code), buffer, sizeof buffer));
}

} // namespace tavelin
