/*
 * Gives a millisecond tick count from the monotonic clock, unaffected when the wall clock is set.
 */
#include "platform/TickCount.h"

#include <ctime>

namespace tavelin {

std::uint32_t TickCount() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the count wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(milliseconds);
}

} // namespace tavelin
