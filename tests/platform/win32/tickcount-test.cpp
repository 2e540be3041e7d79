/*
 * Checks that TickCount gives the system's milliseconds cut to 32 bits.
 */
#include "platform/TickCount.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

TEST(Win32TickCount, IsTheSystemsMillisecondsModulo2To32) {
    const ULONGLONG before = GetTickCount64();
    const std::uint32_t ticks = TickCount();
    const ULONGLONG after = GetTickCount64();
    // The 32-bit subtraction wraps, so the bound holds across a wrap: before ending in 0xFFFFFFF0
    // and ticks 0x10 give 0x20.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
}

} // namespace
} // namespace tavelin
