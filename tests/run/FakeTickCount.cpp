/*
 * Replaces TickCount with a counter the tests set, advanced by fakeTickStep at each reading.
 */
#include "FakeTickCount.h"

#include "platform/TickCount.h"

namespace tavelin {

namespace test {
std::uint32_t fakeTicks = 1000000;
std::uint32_t fakeTickStep = 0;
} // namespace test

std::uint32_t TickCount() noexcept {
    // Returns the reading before advancing, so the first call gives 1000000.
    const std::uint32_t now = test::fakeTicks;
    test::fakeTicks += test::fakeTickStep;
    return now;
}

} // namespace tavelin
