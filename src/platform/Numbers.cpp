#include "platform/Numbers.h"

#include "platform/Errors.h"

#include <cmath>
#include <optional>
#include <string>

namespace tavelin {

namespace {

constexpr std::uint64_t kDecimalLimit = 2147483648u; // magnitude of the most negative value

std::optional<unsigned> hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a hexadecimal prefix at the start of digits, 0 when there is none.
std::size_t hexPrefixLength(std::string_view digits) {
    if (digits.starts_with('$') || digits.starts_with('x') || digits.starts_with('X'))
        return 1;
    if (digits.starts_with("0x") || digits.starts_with("0X"))
        return 2;
    return 0;
}

// Hexadecimal digits as up to 32 significant bits, read as two's complement.
std::optional<std::uint32_t> parseHex(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const std::optional<unsigned> digit = hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Decimal digits as a magnitude of at most 2^31.
std::optional<std::uint64_t> parseDecimal(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > kDecimalLimit)
            return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parse(std::string_view text) {
    const std::size_t firstNonBlank = text.find_first_not_of(' ');
    if (firstNonBlank == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(firstNonBlank);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);

    if (const std::size_t prefix = hexPrefixLength(text); prefix > 0) {
        const std::optional<std::uint32_t> bits = parseHex(text.substr(prefix));
        if (!bits)
            return std::nullopt;
        const std::uint32_t signedBits = negative ? 0u - *bits : *bits;
        return static_cast<std::int32_t>(signedBits);
    }
    const std::optional<std::uint64_t> magnitude = parseDecimal(text);
    if (!magnitude || (!negative && *magnitude == kDecimalLimit))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::int32_t ParseInt32(std::string_view text) {
    if (const std::optional<std::int32_t> value = parse(text))
        return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int64_t RoundHalfEven(long double value) {
    constexpr long double kTwoTo63 = 9223372036854775808.0L;
    // The default rounding mode, which the program never changes, takes exact
    // halves to the even neighbour.
    const long double rounded = std::nearbyint(value);
    // Written so that a value that is not a number fails the test as well.
    if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<std::int64_t>(rounded);
}

} // namespace tavelin
