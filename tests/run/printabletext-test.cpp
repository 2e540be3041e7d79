#include "run/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin {
namespace {

TEST(PrintableText, EscapesEveryCharacterThatCanBreakALineAndNothingElse) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string printed;
    } const cases[] = {
        {"", ""},
        {"C:\\plain\\name.txt", "C:\\plain\\name.txt"},
        // Printable UTF-8, also where it begins with the bytes that lead the
        // escaped forms: no-break space (C2 A0), en dash (E2 80 93), euro sign.
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x93 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xc2\xa0 \xe2\x80\x93 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // C0 controls, the zero byte among them, and DEL.
        {"\r\n", "<U+000D><U+000A>"},
        {"a\x01z\x1f"
         "b",
         "a<U+0001>z<U+001F>b"},
        {"tab\tend", "tab<U+0009>end"},
        {"zero\0byte"s, "zero<U+0000>byte"},
        {"del\x7f", "del<U+007F>"},
        // C1 controls, next line (NEL) among them.
        {"\xc2\x80 \xc2\x85 \xc2\x9f", "<U+0080> <U+0085> <U+009F>"},
        // The line and paragraph separators, not their neighbours.
        {"\xe2\x80\xa8\xe2\x80\xa9", "<U+2028><U+2029>"},
        {"\xe2\x80\xa7 \xe2\x80\xb0", "\xe2\x80\xa7 \xe2\x80\xb0"},
        // Format characters: bidirectional overrides and isolates, which
        // turn a name around on screen, zero-width ones, the byte-order mark,
        // the soft hyphen, and tags beyond the basic plane.
        {"evil\xe2\x80\xaetxt.exe", "evil<U+202E>txt.exe"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa9",
         "<U+2066>a<U+2069>"},
        {"a\xe2\x80\x8b\xe2\x80\x8d\xef\xbb\xbf\xc2\xad"
         "b",
         "a<U+200B><U+200D><U+FEFF><U+00AD>b"},
        {"\xf3\xa0\x80\x81", "<U+E0001>"},
        // Their overlong or surrogate forms are no characters, kept as bytes.
        {"\xe0\x82\x8a \xed\xa0\x80", "\xe0\x82\x8a \xed\xa0\x80"},
        // Lone lead bytes, cut short or followed by other bytes, are kept.
        {"\xc2", "\xc2"},
        {"end\xe2", "end\xe2"},
        {"\xe2\x80", "\xe2\x80"},
        {"\xc2z \xe2\x80z \xe2z", "\xc2z \xe2\x80z \xe2z"},
        // A lead byte before a control: only the control is escaped.
        {"\xc2\n", "\xc2<U+000A>"},
        {"\xe2\x80\r", "\xe2\x80<U+000D>"},
    };
    for (const Case& c : cases) {
        std::string out = "kept: ";
        AppendPrintable(out, c.text);
        EXPECT_EQ(out, "kept: " + c.printed) << testing::PrintToString(c.text);
    }
}

} // namespace
} // namespace tavelin
