#pragma once

#include "run/RunServices.h"

#include <cstdint>

namespace tavelin {

// The run's tick count: monotonic milliseconds, wrapping at 2^32.
inline std::uint32_t RunTicks() {
    return RunServices::Current().TickCount();
}

// Milliseconds since an earlier RunTicks reading, right across the wrap at 2^32.
inline std::uint32_t TicksSince(std::uint32_t earlier) {
    return static_cast<std::uint32_t>(RunTicks() - earlier);
}

} // namespace tavelin
