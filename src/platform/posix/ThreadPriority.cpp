#include "platform/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr int kBackgroundNiceSteps = 5;
constexpr int kNicest = 19;

} // namespace

void LowerCurrentThreadPriority() noexcept {
    // Linux keeps a nice value for each thread, named by the thread's id.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, thread, std::min(nice + kBackgroundNiceSteps, kNicest));
}

} // namespace tavelin
