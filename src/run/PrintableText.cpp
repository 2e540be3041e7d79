#include "run/PrintableText.h"

#include <algorithm>

namespace tavelin {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool mayStartALine(unsigned char byte) {
    // Besides the ASCII controls, 0xC2 and 0xE2 lead the UTF-8 forms of the
    // C1 controls (NEL among them) and of the line and paragraph separators.
    return byte < 0x20 || byte == 0x7F || byte == 0xC2 || byte == 0xE2;
}

// The length of the character at the start of text that is to be escaped,
// with its code point; 0 when it is printable.
std::size_t escapedLength(std::string_view text, unsigned& codePoint) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    if (byte(0) < 0x20 || byte(0) == 0x7F) {
        codePoint = byte(0);
        return 1;
    }
    if (byte(0) == 0xC2 && text.size() >= 2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        codePoint = byte(1);
        return 2;
    }
    if (byte(0) == 0xE2 && text.size() >= 3 && byte(1) == 0x80 &&
        (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        codePoint = 0x2000u + (byte(2) - 0x80u);
        return 3;
    }
    return 0;
}

} // namespace

void AppendPrintable(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto next = std::find_if(text.begin(), text.end(), [](char c) {
            return mayStartALine(static_cast<unsigned char>(c));
        });
        const auto plain = static_cast<std::size_t>(next - text.begin());
        out.append(text.substr(0, plain));
        text.remove_prefix(plain);
        if (text.empty())
            return;
        unsigned codePoint = 0;
        const std::size_t length = escapedLength(text, codePoint);
        if (length == 0) {
            out.push_back(text.front());
            text.remove_prefix(1);
            continue;
        }
        out.append("<U+");
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHexDigits[(codePoint >> shift) & 15]);
        out.push_back('>');
        text.remove_prefix(length);
    }
}

} // namespace tavelin
