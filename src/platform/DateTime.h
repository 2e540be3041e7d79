#pragma once

#include "platform/FileTime.h"

namespace tavelin {

// Days since 1899-12-30 00:00 local time; the fraction is the time of day.
using LocalDateTime = double;

// Applies the UTC offset in force now, so LocalNow() minus the result is the
// real time elapsed. Raises EJclDateTimeError when the time cannot be converted.
LocalDateTime LocalDateTimeFromFileTime(const FileTime& fileTime);

// The current local time, to the millisecond.
LocalDateTime LocalNow();

} // namespace tavelin
