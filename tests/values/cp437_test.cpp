/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, then the UTF-8
 * text built from it. Fixed samples pin single glyphs, and a round trip over the bytes from 1 up
 * shows that the two directions agree.
 */
#include "values/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "values/utf8.h"

namespace values {
namespace {

TEST(Cp437, ControlBytesShowTheirGlyphs) {
    const char32_t glyphs[32] = {U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙',
                                 U'♂', U'♀', U'♪', U'♫', U'☼', U'►', U'◄', U'↕', U'‼', U'¶', U'§',
                                 U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
    for (int code = 0; code < 32; ++code) {
        EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), glyphs[code]) << code;
    }
    EXPECT_EQ(Cp437ToUnicode(0x7F), U'⌂');
}

TEST(Cp437, UpperHalfSamples) {
    struct Case {
        std::uint8_t code;
        char32_t ch;
    };
    // The glyph of 0xFF is a no-break space, written as a number because it would look like a
    // plain space.
    const Case cases[] = {{0x80, U'Ç'}, {0x81, U'ü'}, {0x82, U'é'},  {0x9C, U'£'}, {0x9E, U'₧'},
                          {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'},  {0xC4, U'─'}, {0xC9, U'╔'},
                          {0xCD, U'═'}, {0xDA, U'┌'}, {0xDB, U'█'},  {0xE1, U'ß'}, {0xE6, U'µ'},
                          {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, 0x00A0}};
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.ch) << int(c.code);
    // Stops before 0x7F, which maps to the house glyph and not to itself.
    for (int code = 0x20; code < 0x7F; ++code) {
        EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
    }
}

TEST(Cp437, EveryByteRoundTripsAndNoTwoShareAGlyph) {
    std::set<char32_t> seen;
    // Starts at 1 because byte 0 shares the space glyph with 0x20 and would fail the uniqueness
    // check.
    for (int code = 1; code < 256; ++code) {
        const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(ch).second) << "glyph of " << code << " used twice";
        ASSERT_TRUE(UnicodeToCp437(ch).has_value()) << code;
        EXPECT_EQ(*UnicodeToCp437(ch), code);
    }
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);  // never the NUL cell
}

TEST(Cp437, ReverseLookupTakesAliasesAndRefusesTheRest) {
    EXPECT_EQ(UnicodeToCp437(U'é'), 130);
    EXPECT_EQ(UnicodeToCp437(U'£'), 156);
    EXPECT_EQ(UnicodeToCp437(U'ü'), 129);
    // Aliases work in reverse only: Greek beta lands on the byte whose own glyph is ß, and Greek
    // mu on that of the micro sign.
    EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);
    EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
    EXPECT_EQ(UnicodeToCp437(U'Ω'), 0xEA);  // the ohm sign
    EXPECT_FALSE(UnicodeToCp437(U'€'));
    EXPECT_FALSE(UnicodeToCp437(U'ł'));
    EXPECT_FALSE(UnicodeToCp437(U'😀'));
    EXPECT_FALSE(UnicodeToCp437(0x80));  // a C1 control, not Ç
}

TEST(Cp437, TextToUtf8) {
    EXPECT_EQ(Cp437ToUtf8("Caf\x82 \xC9\xCD\xBB \x01"), "Café ╔═╗ ☺");
    // The explicit length keeps the embedded NUL, which a plain literal would end at; it comes out
    // as a space.
    EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b", 3)), "a b");
    std::string s;
    AppendUtf8(s, U'😀');
    // U+1F600 lies above U+FFFF and so needs four bytes: its bits split into 000, 011111, 011000
    // and 000000, giving F0 9F 98 80.
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace values
