/*
 * Holds a file time as two 32-bit halves and converts it to and from one signed 64-bit count.
 */
#pragma once

#include <cstdint>

namespace tavelin {

// UTC in 100-nanosecond units since 1601-01-01 00:00, low half first.
struct FileTime {
    std::uint32_t LowDateTime = 0;
    std::uint32_t HighDateTime = 0;

    std::int64_t AsInt64() const noexcept {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(HighDateTime) << 32) |
                                         LowDateTime);
    }
    static FileTime FromInt64(std::int64_t value) noexcept {
        // Splits the two's-complement bits: FromInt64(-1) gives both halves 0xFFFFFFFF, which
        // AsInt64 reads back as -1.
        const auto bits = static_cast<std::uint64_t>(value);
        return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

} // namespace tavelin
