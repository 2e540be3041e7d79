#pragma once

#include <cstdint>

namespace tavelin {

// Monotonic milliseconds, wrapping at 2^32; subtract readings as unsigned.
std::uint32_t TickCount() noexcept;

} // namespace tavelin
