/*
 * Milliseconds since system start; the count wraps after about 49.7 days.
 */
#include "platform/TickCount.h"

#include <windows.h>

namespace tavelin {

std::uint32_t TickCount() noexcept {
    return GetTickCount();
}

} // namespace tavelin
