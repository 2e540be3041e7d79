#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tavelin {

// The fields of a read-only journal's records, one line each: numbers ended
// by a blank, and a path last, in hexadecimal so that no byte of a name can
// end the record.

template <typename Number> void AppendField(std::string& line, Number value, int base = 10) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    line.append(digits, end).push_back(' ');
}

// Takes a number ended by a blank from the front of the line; false, with
// the line as it was, when there is none.
template <typename Number> bool TakeField(std::string_view& line, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value, base);
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
        return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    return true;
}

void AppendHexBytes(std::string& line, std::string_view bytes);

// The bytes the whole of hex stands for; none when it is empty or is not
// two lower-case hexadecimal digits a byte.
std::optional<std::string> HexBytes(std::string_view hex);

} // namespace tavelin
