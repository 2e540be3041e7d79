/*
 * Copies text into a log or window line so that invisible or layout-changing characters show as
 * escapes. Printable ASCII is copied in runs. Each other well-formed UTF-8 character is decoded
 * and either written as "<U+hex>" when it falls in the sorted range table, or copied as it is.
 * Each byte that starts no valid character is copied alone.
 */
#include "run/PrintableText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavelin {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Unicode's control (Cc) and format (Cf) characters and the line and
// paragraph separators (Zl, Zp), as of Unicode 15: each can break a line, or
// reorder, hide or join what a viewer shows around it.
constexpr std::array kEscapedRanges = {
    CodePointRange{0x0, 0x1F},        CodePointRange{0x7F, 0x9F},
    CodePointRange{0xAD, 0xAD},       CodePointRange{0x600, 0x605},
    CodePointRange{0x61C, 0x61C},     CodePointRange{0x6DD, 0x6DD},
    CodePointRange{0x70F, 0x70F},     CodePointRange{0x890, 0x891},
    CodePointRange{0x8E2, 0x8E2},     CodePointRange{0x180E, 0x180E},
    CodePointRange{0x200B, 0x200F},   CodePointRange{0x2028, 0x202E},
    CodePointRange{0x2060, 0x2064},   CodePointRange{0x2066, 0x206F},
    CodePointRange{0xFEFF, 0xFEFF},   CodePointRange{0xFFF9, 0xFFFB},
    CodePointRange{0x110BD, 0x110BD}, CodePointRange{0x110CD, 0x110CD},
    CodePointRange{0x13430, 0x1343F}, CodePointRange{0x1BCA0, 0x1BCA3},
    CodePointRange{0x1D173, 0x1D17A}, CodePointRange{0xE0001, 0xE0001},
    CodePointRange{0xE0020, 0xE007F},
};

bool isEscaped(char32_t codePoint) {
    // The table is sorted by first and its ranges do not overlap, so upper_bound finds the first
    // range starting above the code point, and only the range before it can hold it. For 0x85 it
    // stops at the range starting at 0xAD, and 0x85 lies inside the range before it, which ends at
    // 0x9F.
    const auto after = std::upper_bound(
        kEscapedRanges.begin(), kEscapedRanges.end(), codePoint,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != kEscapedRanges.begin() && codePoint <= std::prev(after)->last;
}

// Bytes below 0x20 and from 0x7F up end a plain run and go through decode.
bool isPlainAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
}

// The well-formed UTF-8 character at the start of text, with its length;
// a length of 0 when the bytes there form none.
std::size_t decode(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t lowest = 0;
    // The lead byte fixes the length and its payload bits. Leads 0xC0 and 0xC1, and leads above
    // 0xF4, are refused, because they could only start overlong forms or code points past
    // 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as no character.
    if (text.size() < length)
        return 0;
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0u) != 0x80u)
            return 0;
        codePoint = (codePoint << 6) | (byte(at) & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // lowest rejects overlong forms: E0 80 80 decodes to 0 under a three-byte lead, which is below
    // 0x800, so the length is 0.
    return codePoint < lowest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

void appendEscape(std::string& out, char32_t codePoint) {
    out.append("<U+");
    // At least four hex digits are written, five above 0xFFFF and six above 0xFFFFF. For example,
    // 0x200B gives "<U+200B>" and 0xE0001 gives "<U+E0001>".
    int shift = codePoint > 0xFFFF ? (codePoint > 0xFFFFF ? 20 : 16) : 12;
    for (; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(codePoint >> shift) & 15]);
    out.push_back('>');
}

} // namespace

void AppendPrintable(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto next = std::find_if_not(text.begin(), text.end(), isPlainAscii);
        const auto plain = static_cast<std::size_t>(next - text.begin());
        out.append(text.substr(0, plain));
        text.remove_prefix(plain);
        if (text.empty())
            return;
        char32_t codePoint = 0;
        const std::size_t length = decode(text, codePoint);
        // Bytes that form no character are kept as they are, one by one.
        const std::size_t taken = std::max<std::size_t>(length, 1);
        if (length != 0 && isEscaped(codePoint))
            appendEscape(out, codePoint);
        else
            out.append(text.substr(0, taken));
        text.remove_prefix(taken);
    }
}

} // namespace tavelin
