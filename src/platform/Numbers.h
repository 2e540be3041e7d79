#pragma once

#include <cstdint>
#include <string_view>

namespace tavelin {

// Decimal or hexadecimal ($, x, 0x) 32-bit integer after leading blanks;
// raises EConvertError "'<text>' is not a valid integer value" on anything else.
std::int32_t ParseInt32(std::string_view text);

// Nearest integer, exact halves to the even neighbour; raises EInvalidOp when
// the value is not a number or lies outside the signed 64-bit range.
std::int64_t RoundHalfEven(long double value);

} // namespace tavelin
