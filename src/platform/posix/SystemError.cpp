#include "platform/SystemError.h"

#include "platform/ProgramErrors.h"

#include <climits>
#include <cstring>

namespace tavelin {

namespace {

thread_local std::uint32_t threadLastError = 0;

} // namespace

std::uint32_t LastSystemError() noexcept {
    return threadLastError;
}

void SetLastSystemError(std::uint32_t code) noexcept {
    threadLastError = code;
}

std::string TrimmedErrorText(std::string_view text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.remove_suffix(1);
    return std::string(text);
}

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
