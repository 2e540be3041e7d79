/*
 * Turns a journal record's path bytes into lower-case hexadecimal and back, two digits a byte,
 * high half first.
 */
#include "platform/JournalFields.h"

namespace tavelin {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

} // namespace

void AppendHexBytes(std::string& line, std::string_view bytes) {
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // A byte of 0xA7 gives 'a' from its high four bits, then '7' from its low four.
        line.push_back(kHexDigits[value >> 4]);
        line.push_back(kHexDigits[value & 15]);
    }
}

std::optional<std::string> HexBytes(std::string_view hex) {
    // An odd length would leave half a byte; upper-case digits are refused too, as hexValue gives
    // -1 for them.
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = hexValue(hex[at]);
        const int low = hexValue(hex[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace tavelin
