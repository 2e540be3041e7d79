/*
 * Holds each thread's last error code, written and read only through the two functions here, and
 * turns a code into text, preferring the program's own text over the system's trimmed message.
 */
#include "platform/SystemError.h"

#include "platform/ProgramErrors.h"
#include "platform/SystemMessage.h"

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

std::string SystemErrorText(std::uint32_t code) {
    if (const char* text = ProgramErrorText(code))
        return text;
    return TrimmedErrorText(SystemMessageText(code));
}

std::string TrimmedErrorText(std::string_view text) {
    // "Access is denied.\r\n" loses its line break and full stop; an all-blank text becomes empty.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace tavelin
