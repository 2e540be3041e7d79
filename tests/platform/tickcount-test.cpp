#include "platform/TickCount.h"

#include <gtest/gtest.h>

#include <ctime>
#include <type_traits>

namespace tavelin {
namespace {

std::uint64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(TickCount, IsTheMonotonicClockInMillisecondsModulo2To32) {
    const std::uint64_t before = monotonicMilliseconds();
    const std::uint32_t ticks = TickCount();
    const std::uint64_t after = monotonicMilliseconds();
    // Differences taken modulo 2^32 stay right whether or not a wrap lies between.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
}

TEST(TickCount, DifferencesStayRightAcrossTheWrap) {
    // Callers subtract readings of this type; only 32-bit unsigned wraps as they expect.
    using Ticks = decltype(TickCount());
    static_assert(std::is_same_v<Ticks, std::uint32_t>);
    const struct {
        Ticks earlier;
        Ticks later;
        Ticks elapsed;
    } cases[] = {
        {0xFFFFFFF0u, 0x00000010u, 0x20u},
        {0xFFFFFFFFu, 0u, 1u},
        {1000u, 1051u, 51u},
        {0u, 0u, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<Ticks>(c.later - c.earlier), c.elapsed);
}

} // namespace
} // namespace tavelin
