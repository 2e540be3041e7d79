#pragma once

#include "platform/FileTime.h"
#include "platform/SystemStatus.h"

#include <cstdint>

namespace tavelin {

// What each system tells the date arithmetic of DateTime.cpp.

// The local date and time now, to the millisecond.
struct LocalClockReading {
    std::int64_t daysSince1970 = 0;
    std::int64_t millisecondOfDay = 0;
};
LocalClockReading ReadLocalClock();

// The file time moved by the UTC offset in force now, in 100-nanosecond
// intervals since 1601; fails when it cannot be.
SystemResult<std::int64_t> LocalFileTimeIntervals(const FileTime& fileTime);

} // namespace tavelin
