/*
 * Checks conversions from FileTime to local day counts with fractions, where day 0 lies 109205
 * days after file time 0. It also checks that LocalNow agrees with the system's local clock and
 * with those conversions.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

// 86400 seconds times 10^7 intervals of 100 ns.
constexpr std::int64_t kIntervalsPerDay = 864000000000;
constexpr std::int64_t kIntervalsPerHour = 36000000000;

std::int64_t asInt64(const FILETIME& time) {
    return FileTime{time.dwLowDateTime, time.dwHighDateTime}.AsInt64();
}

// What FileTimeToLocalFileTime adds now: the time zone's offset in force.
std::int64_t localOffset() {
    const FILETIME utc{0, 0x01000000};
    FILETIME local{};
    EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    return asInt64(local) - asInt64(utc);
}

FileTime nowMinus(std::int64_t intervals) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTime::FromInt64(asInt64(now) - intervals);
}

TEST(Win32LocalDateTimeFromFileTime, CountsLocalDaysFrom1899) {
    const std::int64_t offset = localOffset();
    // Subtracting the offset lets cases be written in local intervals: local 0 is day -109205, and
    // half a day past day 0 is 0.5.
    const auto fromLocal = [offset](std::int64_t localIntervals) {
        return LocalDateTimeFromFileTime(FileTime::FromInt64(localIntervals - offset));
    };
    EXPECT_EQ(fromLocal(0), -109205.0);
    EXPECT_EQ(fromLocal(109205 * kIntervalsPerDay), 0.0);
    EXPECT_EQ(fromLocal(109205 * kIntervalsPerDay + kIntervalsPerDay / 2), 0.5);
    // 2000-01-01 00:00 is day 36526.
    EXPECT_EQ(fromLocal(125911584000000000), 36526.0);
}

TEST(Win32LocalNow, IsTheSystemsLocalTimeToTheMillisecond) {
    const auto localDays = [] {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        FILETIME asFileTime{};
        EXPECT_TRUE(SystemTimeToFileTime(&local, &asFileTime));
        // SystemTimeToFileTime applies no zone shift, so the local time becomes local intervals,
        // put on the same day scale.
        return static_cast<double>(asInt64(asFileTime)) / kIntervalsPerDay - 109205.0;
    };
    const double before = localDays();
    const double now = LocalNow();
    const double after = localDays();
    // A tolerance of 1e-9 days absorbs only floating rounding.
    EXPECT_GE(now, before - 1e-9);
    EXPECT_LE(now, after + 1e-9);
}

TEST(Win32LocalNow, MinusAFileTimeIsTheElapsedTime) {
    for (const std::int64_t days : {0, 1, 7, 90, 100, 183, 200, 365, 3650}) {
        SCOPED_TRACE(days);
        const FileTime written = nowMinus(days * kIntervalsPerDay);
        const double elapsed = LocalNow() - LocalDateTimeFromFileTime(written);
        // LocalNow drops the part below a millisecond; the clock moves on in between.
        EXPECT_GE(elapsed, static_cast<double>(days) - 1.0 / 86400000);
        // The lower bound allows one millisecond (1/86400000 day) under; the upper bound allows
        // one second over for the time that passes between the two readings.
        EXPECT_LE(elapsed, static_cast<double>(days) + 1.0 / 86400);
    }
    // One hour back must read as 1/24 day, within one second.
    EXPECT_NEAR(LocalNow() - LocalDateTimeFromFileTime(nowMinus(kIntervalsPerHour)), 1.0 / 24,
                1.0 / 86400);
}

} // namespace
} // namespace tavelin
