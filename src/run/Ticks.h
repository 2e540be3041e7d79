#pragma once

#include "platform/TickCount.h"

#include <cstdint>

namespace tavelin {

// Milliseconds since an earlier TickCount reading, right across the wrap at 2^32.
inline std::uint32_t TicksSince(std::uint32_t earlier) noexcept {
    return static_cast<std::uint32_t>(TickCount() - earlier);
}

} // namespace tavelin
