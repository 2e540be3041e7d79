/*
 * Formats the figures for the progress line and the summary: thousands grouped with commas,
 * decimal byte units with one decimal, and durations.
 */
#include "cli/Figures.h"

#include <cmath>
#include <cstdio>

namespace tavelin::cli {

std::string Grouped(std::int64_t number) {
    const std::string digits = std::to_string(number);
    const std::size_t sign = number < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (std::size_t at = sign; at < digits.size(); ++at) {
        // A comma goes before each digit that has a multiple of three digits left: "-1234567"
        // becomes "-1,234,567", with the sign kept in front.
        if (at > sign && (digits.size() - at) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[at]);
    }
    return grouped;
}

std::string ShortBytes(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The 999.95 threshold stops rounding from printing "1000.0 kB": 999,960 bytes becomes "1.0
    // MB". Values never go past PB.
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60.0) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // From a minute up, the time is rounded to whole seconds: 3725.4 s becomes "1:02:05".
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    return text;
}

} // namespace tavelin::cli
