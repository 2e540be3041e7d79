/*
 * Backdates an entry's last-write time: it converts now into 100-nanosecond intervals counted from
 * 1601 and subtracts the requested number of days.
 */
#include "support/FileAge.h"

#include "support/SystemEntries.h"

#include <chrono>
#include <cstdint>

namespace tavelin::test {

namespace {

using Intervals = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// The seconds between the 1601 and 1970 epochs, times ten million intervals per second.
constexpr std::int64_t kIntervalsFrom1601To1970 = 11'644'473'600 * std::int64_t{10'000'000};
// 86,400 seconds times 10^7 intervals; for example, 1.5 days subtracts 1.296e12 intervals.
constexpr double kIntervalsPerDay = 864'000'000'000.0;

} // namespace

void SetAgeInDays(const std::filesystem::path& entry, double days) {
    // The system clock counts from 1970 on every system.
    const auto sinceEpoch =
        std::chrono::duration_cast<Intervals>(std::chrono::system_clock::now().time_since_epoch());
    // The cast truncates fractional intervals toward zero.
    SetLastWriteTime(entry,
                     FileTime::FromInt64(kIntervalsFrom1601To1970 + sinceEpoch.count() -
                                         static_cast<std::int64_t>(days * kIntervalsPerDay)));
}

} // namespace tavelin::test
