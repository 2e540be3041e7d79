/*
 * Lowers the priority on a worker thread and checks that only that thread changes while the main
 * thread stays normal.
 */
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>
#include <windows.h>

namespace tavelin {
namespace {

TEST(Win32LowerCurrentThreadPriority, LowersTheCallingThreadAlone) {
    // Starts at the error value, so a worker that never writes fails the check.
    int lowered = THREAD_PRIORITY_ERROR_RETURN;
    std::thread worker([&] {
        LowerCurrentThreadPriority();
        lowered = GetThreadPriority(GetCurrentThread());
    });
    // Joining before reading lowered keeps the two threads from racing on it.
    worker.join();
    EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

} // namespace
} // namespace tavelin
