/*
 * Lowers the calling thread one step below normal priority.
 */
#include "platform/ThreadPriority.h"

#include <windows.h>

namespace tavelin {

void LowerCurrentThreadPriority() noexcept {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace tavelin
