#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace {

using platform::OutputCharset;
using platform::VisibleText;

TEST(VisibleText, ControlsAndForeignBytesAreWrittenOut) {
    using namespace std::string_literals;
    constexpr auto U = OutputCharset::Utf8;
    constexpr auto S = OutputCharset::SingleByte;
    constexpr auto A = OutputCharset::Ascii;
    struct Case {
        std::string bytes;
        OutputCharset charset;
        const char* shown;
    } cases[] = {
        // The sequences that set the title, fill the clipboard and clear the
        // screen, in each charset.
        {"\x1b]0;owned\x07", U, "\\x1b]0;owned\\x07"},
        {"\x1b]52;c;aGk=\x1b\\", S, "\\x1b]52;c;aGk=\\x1b\\"},
        {"\x1b[2J", A, "\\x1b[2J"},
        {"a\tb\nc\rd\x7f"s + '\0', U, "a\\tb\\nc\\rd\\x7f\\x00"},
        // The same amid long runs of plain text.
        {"velt-convert: ab\x7f"
         "cdefghijkl\x1b[2Jmnopqrstuvwxyz~ ",
         U,
         "velt-convert: ab\\x7f"
         "cdefghijkl\\x1b[2Jmnopqrstuvwxyz~ "},
        // C1: the CSI of 8-bit terminals, as UTF-8 and as a byte.
        {"\xc2\x9b"
         "2J \xc2\x80 \xc2\x9f",
         U, "\\u009b2J \\u0080 \\u009f"},
        {"\x9b"
         "2J \x80",
         S, "\\x9b2J \\x80"},
        // Characters stand as they are.
        {"Zo\xc3\xab \xc2\xa0 \xe2\x82\xac \xf0\x9f\x98\x80 \\ ~", U,
         "Zo\xc3\xab \xc2\xa0 \xe2\x82\xac \xf0\x9f\x98\x80 \\ ~"},
        {"Ren\xe9 \xa0\xff", S, "Ren\xe9 \xa0\xff"},
        // Bytes that are no character of the charset.
        {"Ren\xe9", U, "Ren\\xe9"},
        {"Ren\xe9", A, "Ren\\xe9"},
        {"Zo\xc3\xab", A, "Zo\\xc3\\xab"},
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82", U,
         "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2\\x82"},
        {"", U, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleText(c.bytes, c.charset), c.shown) << c.shown;
    }
}

TEST(VisibleText, TheLocalesCharsetsByName) {
    EXPECT_EQ(platform::OutputCharsetNamed("UTF-8"), OutputCharset::Utf8);
    EXPECT_EQ(platform::OutputCharsetNamed("utf8"), OutputCharset::Utf8);
    EXPECT_EQ(platform::OutputCharsetNamed("ANSI_X3.4-1968"), OutputCharset::Ascii);
    EXPECT_EQ(platform::OutputCharsetNamed(""), OutputCharset::Ascii);
    EXPECT_EQ(platform::OutputCharsetNamed("ISO-8859-1"), OutputCharset::SingleByte);
}

}  // namespace
