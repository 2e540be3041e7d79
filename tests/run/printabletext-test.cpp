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
        {"\xe2\x80\xa7 \xe2\x80\xaa", "\xe2\x80\xa7 \xe2\x80\xaa"},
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
