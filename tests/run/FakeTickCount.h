#pragma once

#include <cstdint>

namespace tavelin::test {

// The tick counter of the run's unit tests, linked in place of the platform's
// monotonic clock so that a test decides when 50 ms or 5 s have passed.
// Each reading returns fakeTicks and then advances it by fakeTickStep.
extern std::uint32_t fakeTicks;
extern std::uint32_t fakeTickStep;

} // namespace tavelin::test
