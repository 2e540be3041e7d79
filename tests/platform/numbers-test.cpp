/*
 * Tests the number helpers against fixed tables and a second implementation. ParseInt32 is checked
 * on chosen texts, including the exact EConvertError message, and on 20000 random byte strings
 * compared with referenceValue, a parser built on std::from_chars. RoundHalfEven is checked for
 * ties to even, for the int64 limits, and for throwing EInvalidOp when no int64 holds the value.
 */
#include "platform/Errors.h"
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace tavelin {
namespace {

struct ParseCase {
    std::string text;
    // An empty value means ParseInt32 must throw EConvertError for the text.
    std::optional<std::int32_t> value; // nothing: the text must be refused
};

TEST(ParseInt32, AcceptsAndRefusesTextsByTheRules) {
    // Only leading spaces are skipped. A hexadecimal value is read as a 32-bit pattern, so
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1, while decimal text must fit the int32 range.
    const ParseCase cases[] = {
        {"90", 90},
        {"   90", 90},
        {"90 ", std::nullopt},
        {"\t90", std::nullopt},
        {"9 0", std::nullopt},
        {"90\n", std::nullopt},
        {"+90", 90},
        {"-90", -90},
        {"-0", 0},
        {"0090", 90},
        {"$5A", 90},
        {"x5A", 90},
        {"X5a", 90},
        {"0x5A", 90},
        {"0X5a", 90},
        {"-$5A", -90},
        {"+x5A", 90},
        {"00x5A", std::nullopt},
        {"5A", std::nullopt},
        {"0x5G", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", std::nullopt},
        {"000000000002147483647", 2147483647},
        {"99999999999999999999999999", std::nullopt},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$FFFFFFFF", 1},
        {"$000000000FFFFFFFF", -1},
        {"$1FFFFFFFF", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"0x", std::nullopt},
        {"-$", std::nullopt},
        {"1e3", std::nullopt},
        {"0b101", std::nullopt},
        {std::string("9\0", 2), std::nullopt},
        {"\xD9\xA3", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        if (c.value) {
            EXPECT_EQ(ParseInt32(c.text), *c.value);
        } else {
            try {
                ParseInt32(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const EConvertError& error) {
                // A refused text must also produce this exact message quoting the text.
                const std::string message = "'" + c.text + "' is not a valid integer value";
                EXPECT_STREQ(error.what(), message.c_str());
            }
        }
    }
}

// The same rules read a second way, on std::from_chars: blanks, a sign, a
// hexadecimal prefix, then digits only; a hexadecimal value is the 32-bit
// pattern, negated as such after a minus.
std::optional<std::int32_t> referenceValue(std::string_view text) {
    // When the text is all spaces, find_first_not_of gives npos; min clamps it to the size, so the
    // whole text is removed.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    int base = 10;
    // The prefixes are tried in order. "0x5A" matches none of the first three and is taken by
    // "0x". "00x5A" matches none, so from_chars stops at the x and the text is refused.
    for (const std::string_view prefix : {"$", "x", "X", "0x", "0X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    // An unsigned from_chars takes no sign of its own.
    std::uint64_t magnitude = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    // Refuses a bare sign or prefix such as "-$", a magnitude too large for uint64, and any byte
    // left after the digits.
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    if (base == 16) {
        if (magnitude > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        // The negation is done in unsigned arithmetic on the pattern: 0u - 0xFFFFFFFF = 1, and
        // 0x80000000 negated stays 0x80000000, the int32 minimum.
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    // The magnitude is clamped to 2^32 so that the int64 cast cannot overflow; anything at or
    // above 2^32 is out of int32 range either way. "-2147483648" gives exactly the minimum.
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ull << 32))
                 : static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ull << 32));
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

TEST(ParseInt32, AnyBytesGiveTheValueReadBySecondMeans) {
    // A fixed seed makes every run draw the same texts.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string likely = " +-$xX0123456789aFfG";
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            const int pick = byte(random);
            // Picks below 200 take a character from `likely` so that texts are often close to
            // valid; the other picks are any byte, high bytes included.
            text.push_back(pick < 200 ? likely[static_cast<std::size_t>(pick) % likely.size()]
                                      : static_cast<char>(pick));
        }
        SCOPED_TRACE("text '" + text + "'");
        const std::optional<std::int32_t> expected = referenceValue(text);
        // Either both parsers agree on the value, or ParseInt32 refuses and the reference gives
        // nothing.
        try {
            const std::int32_t value = ParseInt32(text);
            EXPECT_EQ(std::optional<std::int32_t>(value), expected);
        } catch (const EConvertError&) {
            EXPECT_EQ(expected, std::nullopt);
        }
    }
}

// 50.5 goes down to 50 and 99.5 goes up to 100, each to its even neighbour. The last two cases are
// the exact int64 limits.
TEST(RoundHalfEven, TakesExactHalvesToTheEvenNeighbour) {
    const struct {
        long double value;
        std::int64_t rounded;
    } cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {-2.5L, -2},
        {-0.5L, 0},
        {-1.5L, -2},
        {99.5L, 100},
        {50.5L, 50},
        {0.4999999999999999999L, 0},
        {0.5000000000000000001L, 1}, // just above a half, beyond a double's precision
        {2.4L, 2},
        {-2.6L, -3},
        {4503599627370497.5L, 4503599627370498}, // a half that a double could not hold
        {9223372036854775807.0L, std::numeric_limits<std::int64_t>::max()},
        {-9223372036854775808.0L, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded);
    }
}

TEST(RoundHalfEven, RefusesValuesWithoutAnInt64) {
    // 9223372036854775808 is 2^63, one past the int64 maximum. The others are below the minimum,
    // far out of range, infinite or NaN.
    const long double cases[] = {
        9223372036854775808.0L,
        -9223372036854775809.0L,
        1e30L,
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    for (long double value : cases) {
        SCOPED_TRACE(static_cast<double>(value));
        EXPECT_THROW(RoundHalfEven(value), EInvalidOp);
    }
}

} // namespace
} // namespace tavelin
