#include "platform/LocalClock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tavelin {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kIntervalsPerSecond = 10000000;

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

SystemResult<std::int64_t> LocalFileTimeIntervals(const FileTime& fileTime) {
    const std::int64_t offset = utcOffsetSeconds(time(nullptr)) * kIntervalsPerSecond;
    std::int64_t localIntervals = 0;
    if (__builtin_add_overflow(fileTime.AsInt64(), offset, &localIntervals))
        return SystemStatus::FromErrno(EOVERFLOW);
    return localIntervals;
}

LocalClockReading ReadLocalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t localSeconds = now.tv_sec + utcOffsetSeconds(now.tv_sec);
    const std::int64_t localDays = floorDivide(localSeconds, kSecondsPerDay);
    return {localDays, (localSeconds - localDays * kSecondsPerDay) * 1000 + now.tv_nsec / 1000000};
}

} // namespace tavelin
