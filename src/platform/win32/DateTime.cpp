/*
 * Converts file times and the current local time into a day count, with whole days since 1899 and
 * the time of day as the fraction. File times are shifted from UTC to local time by the system,
 * and the current date uses std::chrono's civil-day count.
 */
#include "platform/DateTime.h"

#include "platform/Errors.h"
#include "platform/SystemError.h"

#include <chrono>
#include <windows.h>

namespace tavelin {

namespace {

constexpr long double kMillisecondsPerDay = 86400000.0L;
constexpr long double kIntervalsPerDay = 864000000000.0L;
constexpr double kDaysFrom1601To1899 = 109205.0;
constexpr std::int64_t kDaysFrom1899To1970 = 25569;

std::int64_t dayNumber(const SYSTEMTIME& date) {
    using namespace std::chrono;
    const year_month_day civil{year{date.wYear}, month{date.wMonth}, day{date.wDay}};
    // sys_days counts from 1970-01-01, so 1970-01-01 gives 0 + 25569 = 25569.
    return sys_days{civil}.time_since_epoch().count() + kDaysFrom1899To1970;
}

} // namespace

LocalDateTime LocalDateTimeFromFileTime(const FileTime& fileTime) {
    const FILETIME utc{fileTime.LowDateTime, fileTime.HighDateTime};
    FILETIME local{};
    // On failure the system's error code is recorded before the exception, so callers can report
    // it.
    if (!FileTimeToLocalFileTime(&utc, &local)) {
        SetLastSystemError(GetLastError());
        throw EJclDateTimeError("Error illegal date or time format");
    }
    const std::int64_t localIntervals =
        FileTime{local.dwLowDateTime, local.dwHighDateTime}.AsInt64();
    // Local intervals from 1601 divided by intervals per day give days since 1601. The subtraction
    // then moves the origin to 1899.
    const auto days =
        static_cast<double>(static_cast<long double>(localIntervals) / kIntervalsPerDay);
    return days - kDaysFrom1601To1899;
}

LocalDateTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::int64_t millisecondOfDay =
        now.wHour * 3600000 + now.wMinute * 60000 + now.wSecond * 1000 + now.wMilliseconds;
    const auto timeOfDay =
        static_cast<double>(static_cast<long double>(millisecondOfDay) / kMillisecondsPerDay);
    return static_cast<double>(dayNumber(now)) + timeOfDay;
}

} // namespace tavelin
