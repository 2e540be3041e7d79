/*
 * Checks LocalDateTimeFromFileTime, which turns a FileTime count of 100-nanosecond intervals into
 * days in local time, and LocalNow, which reads the real-time clock in the same day count. Day
 * zero lies 109205 days after FileTime zero. Each test sets TZ through a TimeZone guard, so
 * results depend on the zone it names. fileTimeNowMinus builds FileTimes relative to the present,
 * so the two functions can be compared against each other.
 */
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace tavelin {
namespace {

// 86400 seconds times 10,000,000 intervals of 100 ns per second.
constexpr std::int64_t kIntervalsPerDay = 864000000000;
constexpr std::int64_t kIntervalsPerHour = 36000000000;
// Added to Unix seconds to turn a clock reading into a FileTime count.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// Puts the process in a time zone for one test and back afterwards.
class TimeZone {
public:
    // The old TZ is saved before it is overwritten, so the destructor can put it back.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        // tzset makes the C library reread TZ, so the new zone takes effect now rather than at
        // some later call.
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        // Without this tzset, later tests would keep this zone's cached rules.
        tzset();
    }

private:
    // Stays empty when TZ was unset, so the destructor unsets it instead of leaving an empty
    // value.
    std::optional<std::string> m_old;
};

// Seconds times 10^7 plus nanoseconds over 100 gives intervals; for example, 250 ns adds 2
// intervals because the division truncates.
FileTime fileTimeNowMinus(std::int64_t intervals) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTime::FromInt64((now.tv_sec + kSecondsFrom1601To1970) * 10000000 +
                               now.tv_nsec / 100 - intervals);
}

TEST(LocalDateTimeFromFileTime, CountsDaysFrom1899InLocalTime) {
    const TimeZone utc("UTC0");
    // Under UTC the day count is exact: FileTime zero is day -109205, and half a day of intervals
    // past day zero gives 0.5.
    EXPECT_EQ(LocalDateTimeFromFileTime(FileTime::FromInt64(0)), -109205.0);
    EXPECT_EQ(LocalDateTimeFromFileTime(FileTime::FromInt64(109205 * kIntervalsPerDay)), 0.0);
    EXPECT_EQ(LocalDateTimeFromFileTime(
                  FileTime::FromInt64(109205 * kIntervalsPerDay + kIntervalsPerDay / 2)),
              0.5);
    EXPECT_EQ(LocalDateTimeFromFileTime(FileTime::FromInt64(109204 * kIntervalsPerDay)), -1.0);
    // 2000-01-01 00:00 UTC is day 36526.
    EXPECT_EQ(LocalDateTimeFromFileTime(FileTime::FromInt64(125911584000000000)), 36526.0);
}

TEST(LocalDateTimeFromFileTime, AppliesTheOffsetInForceNow) {
    // In a POSIX TZ string, "XYZ-2" is two hours east of UTC, so midnight UTC of day zero reads
    // 02:00 local, which is 2/24 of a day.
    const TimeZone twoHoursEast("XYZ-2");
    const double converted =
        LocalDateTimeFromFileTime(FileTime::FromInt64(109205 * kIntervalsPerDay));
    // Days since 1601 carry about 1e-11 of precision as a double.
    EXPECT_NEAR(converted, 2.0 / 24, 1e-10);
}

TEST(LocalDateTimeFromFileTime, RefusesATimeWhoseLocalTimeHasNoValue) {
    const TimeZone twoHoursEast("XYZ-2");
    // The code is cleared first so the check after the call shows that the failed conversion set
    // it.
    SetLastSystemError(0);
    try {
        LocalDateTimeFromFileTime(FileTime::FromInt64(std::numeric_limits<std::int64_t>::max()));
        ADD_FAILURE() << "converted";
    } catch (const EJclDateTimeError& error) {
        EXPECT_STREQ(error.what(), "Error illegal date or time format");
    }
    EXPECT_NE(LastSystemError(), 0u);
}

TEST(LocalNow, IsTheRealTimeClockInLocalDays) {
    const TimeZone threeHoursWest("XYZ3");
    // Subtracting three hours applies the zone "XYZ3". Dividing by 86400 and adding 25569 moves
    // Unix seconds into the day count. The bound after adds one second because time() truncates.
    const double before = static_cast<double>(std::time(nullptr) - 3 * 3600) / 86400.0 + 25569;
    const double now = LocalNow();
    const double after = static_cast<double>(std::time(nullptr) + 1 - 3 * 3600) / 86400.0 + 25569;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// Elapsed days come out right whatever daylight-saving changes lie between,
// because both sides use the offset in force now.
TEST(LocalNow, MinusAFileTimeIsTheElapsedTime) {
    // The day counts include spans that cross one or more of this zone's daylight-saving changes.
    const TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const std::int64_t days : {0, 1, 7, 90, 100, 183, 200, 365, 3650}) {
        SCOPED_TRACE(days);
        const FileTime written = fileTimeNowMinus(days * kIntervalsPerDay);
        const double elapsed = LocalNow() - LocalDateTimeFromFileTime(written);
        // LocalNow drops the part below a millisecond; the clock moves on in between.
        EXPECT_GE(elapsed, static_cast<double>(days) - 1.0 / 86400000);
        // The upper bound allows up to one second for the clock to move between the two readings.
        EXPECT_LE(elapsed, static_cast<double>(days) + 1.0 / 86400);
    }
    const FileTime anHourAgo = fileTimeNowMinus(kIntervalsPerHour);
    EXPECT_NEAR(LocalNow() - LocalDateTimeFromFileTime(anHourAgo), 1.0 / 24, 1.0 / 86400);
}

} // namespace
} // namespace tavelin
