/*
 * Converts file times and the local clock into days since 1899-12-30 local time, with the fraction
 * as the time of day.
 */
#include "platform/DateTime.h"

#include "platform/Errors.h"
#include "platform/LocalClock.h"
#include "platform/SystemError.h"

namespace tavelin {

namespace {

constexpr long double kMillisecondsPerDay = 86400000.0L;
// Intervals of 100 ns: 86400 seconds × 10^7.
constexpr long double kIntervalsPerDay = 864000000000.0L;
// Days from 1601-01-01, where file time counts from, to 1899-12-30.
constexpr double kDaysFrom1601To1899 = 109205.0;
constexpr std::int64_t kDaysFrom1899To1970 = 25569;

} // namespace

LocalDateTime LocalDateTimeFromFileTime(const FileTime& fileTime) {
    const SystemResult<std::int64_t> localIntervals = LocalFileTimeIntervals(fileTime);
    if (!localIntervals.Succeeded()) {
        // The file's log line reports the code.
        SetLastSystemError(localIntervals.Status().Code());
        throw EJclDateTimeError("Error illegal date or time format");
    }
    const auto days =
        static_cast<double>(static_cast<long double>(localIntervals.Value()) / kIntervalsPerDay);
    return days - kDaysFrom1601To1899;
}

LocalDateTime LocalNow() {
    const LocalClockReading now = ReadLocalClock();
    const auto timeOfDay =
        static_cast<double>(static_cast<long double>(now.millisecondOfDay) / kMillisecondsPerDay);
    // daysSince1970 0 at 43200000 ms gives 25569.5, noon of 1970-01-01.
    return static_cast<double>(now.daysSince1970 + kDaysFrom1899To1970) + timeOfDay;
}

} // namespace tavelin
