#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

int niceOf(pid_t thread) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// Each case runs on a thread of its own, beside a thread that must keep its
// nice value, as the window's thread must while the workers lower theirs.
TEST(LowerCurrentThreadPriority, LowersTheCallingThreadAloneUpToTheNicest) {
    const struct {
        int before;
        int after;
    } cases[] = {{0, 5}, {3, 8}, {17, 19}, {19, 19}};
    const int processNice = niceOf(getpid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        int lowered = 0;
        pid_t loweredThread = 0;
        std::thread worker([&] {
            loweredThread = gettid();
            ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(loweredThread), c.before), 0);
            LowerCurrentThreadPriority();
            lowered = niceOf(loweredThread);
        });
        worker.join();
        EXPECT_EQ(lowered, c.after);
        EXPECT_EQ(niceOf(gettid()), processNice);
    }
}

} // namespace
} // namespace tavelin
