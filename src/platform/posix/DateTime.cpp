#include "platform/DateTime.h"

#include "platform/Errors.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tavelin {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr long double kMillisecondsPerDay = 86400000.0L;
constexpr long double kIntervalsPerDay = 864000000000.0L;
constexpr std::int64_t kIntervalsPerSecond = 10000000;
constexpr double kDaysFrom1601To1899 = 109205.0;
constexpr std::int64_t kDaysFrom1899To1970 = 25569;

// localtime_r reads the time zone only once; tzset reads it again, but with
// TZ unset it reloads the zone file on every call, which would cost
// microseconds per listed file. So it runs only when TZ has changed.
void followTimeZoneChanges() {
    thread_local bool known = false;
    thread_local bool lastWasSet = false;
    thread_local std::string lastZone;
    const char* zone = std::getenv("TZ");
    if (known && (zone != nullptr) == lastWasSet && (!zone || lastZone == zone))
        return;
    tzset();
    known = true;
    lastWasSet = zone != nullptr;
    lastZone = zone ? zone : "";
}

// The offset from UTC in force at the given moment, daylight saving included.
std::int64_t utcOffsetSeconds(time_t at) {
    followTimeZoneChanges();
    tm local{};
    if (localtime_r(&at, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

} // namespace

LocalDateTime LocalDateTimeFromFileTime(const FileTime& fileTime) {
    const std::int64_t offset = utcOffsetSeconds(time(nullptr)) * kIntervalsPerSecond;
    std::int64_t localIntervals = 0;
    if (__builtin_add_overflow(fileTime.AsInt64(), offset, &localIntervals)) {
        SetLastSystemError(EOVERFLOW);
        throw EJclDateTimeError("Error illegal date or time format");
    }
    const auto days =
        static_cast<double>(static_cast<long double>(localIntervals) / kIntervalsPerDay);
    return days - kDaysFrom1601To1899;
}

LocalDateTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t localSeconds = now.tv_sec + utcOffsetSeconds(now.tv_sec);
    const std::int64_t localDays = floorDivide(localSeconds, kSecondsPerDay);
    const std::int64_t dayNumber = localDays + kDaysFrom1899To1970;
    const std::int64_t millisecondOfDay =
        (localSeconds - localDays * kSecondsPerDay) * 1000 + now.tv_nsec / 1000000;
    const auto timeOfDay =
        static_cast<double>(static_cast<long double>(millisecondOfDay) / kMillisecondsPerDay);
    return static_cast<double>(dayNumber) + timeOfDay;
}

} // namespace tavelin
