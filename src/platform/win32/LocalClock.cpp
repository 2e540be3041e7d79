/*
 * Converts a UTC file time to local time and reads the local wall clock, both through the system's
 * time-zone rules.
 */
#include "platform/LocalClock.h"

#include <chrono>
#include <windows.h>

namespace tavelin {

SystemResult<std::int64_t> LocalFileTimeIntervals(const FileTime& fileTime) {
    const FILETIME utc{fileTime.LowDateTime, fileTime.HighDateTime};
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        return SystemStatus::Failure(GetLastError());
    return FileTime{local.dwLowDateTime, local.dwHighDateTime}.AsInt64();
}

LocalClockReading ReadLocalClock() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    using namespace std::chrono;
    const year_month_day civil{year{now.wYear}, month{now.wMonth}, day{now.wDay}};
    // Days since 1970-01-01, then milliseconds into the day: 13:05:02.250 gives 47102250.
    return {sys_days{civil}.time_since_epoch().count(),
            now.wHour * 3600000 + now.wMinute * 60000 + now.wSecond * 1000 + now.wMilliseconds};
}

} // namespace tavelin
