#pragma once

#include "platform/DiskUsage.h"

#include <windows.h>

namespace tavelin {

struct DiskUsageCounter::File {
    // Open with at least FILE_READ_ATTRIBUTES.
    HANDLE handle = INVALID_HANDLE_VALUE;
};

} // namespace tavelin
