#pragma once

#include "platform/DiskUsage.h"

namespace tavelin {

struct DiskUsageCounter::File {
    // Opened for reading: btrfs answers no query through an O_PATH descriptor.
    int fd = -1;
};

} // namespace tavelin
