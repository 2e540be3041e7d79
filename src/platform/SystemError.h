#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

// The calling thread's last error code. Platform calls give their failures
// in their SystemStatus; only the program's raising operations set it, with
// the code they raise for, so that nothing called in between can change it.
std::uint32_t LastSystemError() noexcept;
void SetLastSystemError(std::uint32_t code) noexcept;

// The system's text for the code, without trailing blanks, line breaks or
// full stops; empty when the system has none. Never fails.
std::string SystemErrorText(std::uint32_t code);

// The text without its trailing characters 0 to 32 and full stops, the rule
// SystemErrorText applies to the system's text.
std::string TrimmedErrorText(std::string_view text);

} // namespace tavelin
