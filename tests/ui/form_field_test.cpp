#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui/form_engine.h"
#include "ui/text.h"

namespace {

using ui::FieldEditor;
using Result = FieldEditor::TypeResult;

// The result of Type is dropped, so a refused character shows up merely as missing from the text.
// The cast keeps codes above 127 positive where char is signed.
void TypeAll(FieldEditor& e, std::string_view text, bool insert = true) {
    for (char c : text) e.Type(static_cast<unsigned char>(c), insert);
}

struct PictureCase {
    char picture;
    std::string accepted;
    std::string refused;
};

TEST(FieldEditorTest, EachPictureCharacterTakesItsOwnSet) {
    const std::string pound(1, static_cast<char>(156));
    // ü é Ç Æ ñ ß and the line-drawing ─ of the upper half of the code page.
    const std::string upper = "\x81\x82\x80\x92\xA4\xE1\xC4\xFE";
    // The last rows of name pictures differ in few characters: P takes the backslash, F the point,
    // and N neither. For # the test is made character by character, so it takes - and E wherever
    // they stand and does not judge the number as a whole.
    const PictureCase cases[] = {
        {'*', "aZ09 ~!:.\\" + pound + upper, ""},
        {'!', "AZ09 ~!:.\\" + pound + upper, ""},
        {'#', "0123456789-.Ee", "aZ +,/ " + upper},
        {'@', "azAZ ,.:;", "09-!/\\_" + upper},
        {'T', "0123456789 ", "aA-.+" + upper},
        {'P', "azAZ09$%()-\\_" + pound, ":. ,/*" + upper},
        {'N', "azAZ09$%()-_" + pound, "\\:. " + upper},
        {'F', "azAZ09$%()-_." + pound, "\\: " + upper},
        {'S', "", "aA0 "},
        {'C', "", "aA0 "},
    };
    for (const PictureCase& c : cases) {
        for (char ch : c.accepted) {
            EXPECT_TRUE(FieldEditor::PictureAccepts(c.picture, static_cast<unsigned char>(ch)))
                << c.picture << " should take " << static_cast<int>(static_cast<unsigned char>(ch));
        }
        for (char ch : c.refused) {
            EXPECT_FALSE(FieldEditor::PictureAccepts(c.picture, static_cast<unsigned char>(ch)))
                << c.picture << " should refuse "
                << static_cast<int>(static_cast<unsigned char>(ch));
        }
    }
    // Control characters, DEL and the blank 255 never reach a field.
    for (unsigned ch : {0u, 8u, 13u, 27u, 127u, 255u}) {
        EXPECT_FALSE(FieldEditor::PictureAccepts('*', static_cast<unsigned char>(ch))) << ch;
        EXPECT_FALSE(FieldEditor::PictureAccepts('!', static_cast<unsigned char>(ch))) << ch;
    }
}

TEST(FieldEditorTest, ExclamationCapitalisesBeforeTheTest) {
    FieldEditor e("!!!!");
    TypeAll(e, "ab1;");
    EXPECT_EQ(e.Text(), "AB1;");
    // Every letter, a and z at the ends included; the characters beside the
    // two alphabets stay as they are.
    FieldEditor all(std::string(30, '!'));
    TypeAll(all, "abcdefghijklmnopqrstuvwxyz`{@[");
    EXPECT_EQ(all.Text(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@[");
    FieldEditor star("****");
    TypeAll(star, "ab");
    EXPECT_EQ(star.Text(), "ab");
    // The accented letters too, where the code page has their capital.
    FieldEditor city(std::string(8, '!'));
    TypeAll(city, "m\x81nchen");
    EXPECT_EQ(city.Text(), "M\x9ANCHEN");
}

// The code page's pairs of small and capital letters: a-z, and the accented
// letters that have a capital in code page 437; every other character,
// capitals and the accented letters without a capital among them, stays.
TEST(UpperCase, TurnsEachSmallLetterThatHasACapitalIntoIt) {
    struct Pair {
        unsigned char small, capital;
    };
    std::vector<Pair> pairs = {
        {0x81, 0x9A},  // ü Ü
        {0x82, 0x90},  // é É
        {0xA4, 0xA5},  // ñ Ñ
        {0x84, 0x8E},  // ä Ä
        {0x94, 0x99},  // ö Ö
        {0x86, 0x8F},  // å Å
        {0x91, 0x92},  // æ Æ
        {0x87, 0x80},  // ç Ç
    };
    for (unsigned char c = 'a'; c <= 'z'; ++c)
        pairs.push_back({c, static_cast<unsigned char>(c - 32)});
    std::array<unsigned char, 256> expected;
    for (int c = 0; c < 256; ++c)
        expected[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
    for (const Pair& p : pairs) expected[p.small] = p.capital;
    std::string all, upper;
    for (int c = 0; c < 256; ++c) {
        all.push_back(static_cast<char>(c));
        upper.push_back(static_cast<char>(expected[static_cast<std::size_t>(c)]));
        EXPECT_EQ(static_cast<unsigned char>(ui::UpperChar(static_cast<char>(c))),
                  expected[static_cast<std::size_t>(c)])
            << c;
    }
    EXPECT_EQ(ui::UpperCase(all), upper);
}

TEST(FieldEditorTest, FullFieldRefusesInInsertModeAndReplacesInOverwrite) {
    FieldEditor e("***");
    TypeAll(e, "abc");
    EXPECT_EQ(e.CursorPosition(), 3);  // never past the last input position
    EXPECT_EQ(e.Type('d', true), Result::Refused);
    EXPECT_EQ(e.Text(), "abc");

    // The cursor still stands on the third position, over the c, so overwriting replaces that
    // character even though the field is full.
    EXPECT_EQ(e.Type('d', false), Result::Typed);
    EXPECT_EQ(e.Text(), "abd");
    e.CursorHome();
    EXPECT_EQ(e.Type('x', false), Result::Typed);
    EXPECT_EQ(e.Text(), "xbd");
    EXPECT_EQ(e.CursorPosition(), 2);

    // Overwrite after the text appends.
    FieldEditor o("***");
    o.Type('a', false);
    o.Type('b', false);
    EXPECT_EQ(o.Text(), "ab");
    EXPECT_EQ(o.CursorPosition(), 3);
}

TEST(FieldEditorTest, InsertPushesTheRestRight) {
    FieldEditor e("*****");
    TypeAll(e, "ace");
    e.CursorHome();
    // Home and one step right put the cursor on the c, at position 2. The b goes in there, c and e
    // move up, and the cursor follows to 3.
    e.CursorRight();
    e.Type('b', true);
    EXPECT_EQ(e.Text(), "abce");
    EXPECT_EQ(e.CursorPosition(), 3);
}

TEST(FieldEditorTest, CursorSkipsPictureLiterals) {
    FieldEditor e("##/##/##");
    // The slashes are not counted. Positions 1 to 6 lie at offsets 0, 1, 3, 4, 6 and 7 of the
    // picture.
    EXPECT_EQ(e.InputPositions(), 6);
    EXPECT_EQ(e.CursorOffset(), 0);
    e.Type('2', true);
    EXPECT_EQ(e.CursorOffset(), 1);
    e.Type('5', true);
    EXPECT_EQ(e.CursorPosition(), 3);
    EXPECT_EQ(e.CursorOffset(), 3);  // over the "/" onto the third digit
    e.CursorLeft();
    EXPECT_EQ(e.CursorOffset(), 1);
    EXPECT_EQ(e.Shown('.'), "25/../..");
}

TEST(FieldEditorTest, EndAfterFourDigitsOfADate) {
    FieldEditor e("##/##/##");
    // The text is loaded without slashes. Four digits put the end at position 5, the first one
    // still empty.
    e.SetText("1234");
    e.CursorHome();
    EXPECT_EQ(e.CursorOffset(), 0);
    e.CursorToEnd();
    EXPECT_EQ(e.CursorPosition(), 5);
    EXPECT_EQ(e.CursorOffset(), 6);  // the position after the second "/"
}

TEST(FieldEditorTest, CursorStandsOnePlaceAfterTheTextAtMost) {
    FieldEditor e("*****");
    e.SetText("ab");
    // Text of two characters allows positions 1 to 3. Moves beyond either end leave the cursor
    // where it is.
    EXPECT_EQ(e.CursorPosition(), 3);
    e.CursorRight();
    EXPECT_EQ(e.CursorPosition(), 3);
    e.CursorHome();
    e.CursorLeft();
    EXPECT_EQ(e.CursorPosition(), 1);
    e.CursorRight();
    e.CursorRight();
    e.CursorRight();
    EXPECT_EQ(e.CursorPosition(), 3);
}

TEST(FieldEditorTest, BackspaceDeleteAndErase) {
    FieldEditor e("*****");
    e.SetText("abcd");
    e.CursorHome();
    e.Backspace();  // nothing at position 1
    EXPECT_EQ(e.Text(), "abcd");
    // Two steps put the cursor on the c at position 3. Backspace removes the b and moves back to
    // 2, again on the c, which is what Delete then removes.
    e.CursorRight();
    e.CursorRight();
    e.Backspace();  // the character before the cursor
    EXPECT_EQ(e.Text(), "acd");
    EXPECT_EQ(e.CursorPosition(), 2);
    e.Delete();  // the one under it; the cursor stays
    EXPECT_EQ(e.Text(), "ad");
    EXPECT_EQ(e.CursorPosition(), 2);
    e.CursorToEnd();
    e.Delete();  // after the text: nothing
    EXPECT_EQ(e.Text(), "ad");
    e.Erase();
    EXPECT_EQ(e.Text(), "");
    EXPECT_EQ(e.CursorPosition(), 1);
    EXPECT_EQ(e.Shown('.'), ".....");
}

TEST(FieldEditorTest, TextIsCutToTheInputPositionsAndToEightyCharacters) {
    FieldEditor e("(###)");
    e.SetText("123456");
    EXPECT_EQ(e.Text(), "123");
    EXPECT_EQ(e.CursorPosition(), 3);
    // The opening bracket occupies offset 0, so position 3 lies at offset 3.
    EXPECT_EQ(e.CursorOffset(), 3);
    EXPECT_EQ(e.Shown('.'), "(123)");

    // The picture has 100 input positions, but the text stops at 80. At that length inserting is
    // refused, while overwriting still works because the length does not change.
    FieldEditor wide(std::string(100, '*'));
    wide.SetText(std::string(90, 'x'));
    EXPECT_EQ(wide.Text().size(), 80u);
    EXPECT_EQ(wide.Type('y', false), Result::Typed);  // replaces the 80th
    EXPECT_EQ(wide.Text().size(), 80u);
    EXPECT_EQ(wide.Type('y', true), Result::Refused);
}

TEST(FieldEditorTest, RefusedCharacterChangesNothing) {
    FieldEditor e("TT");
    e.SetText("1");
    // A character the picture does not take is refused in both modes, and neither the text nor the
    // cursor moves.
    EXPECT_EQ(e.Type('a', true), Result::Refused);
    EXPECT_EQ(e.Type('a', false), Result::Refused);
    EXPECT_EQ(e.Text(), "1");
    EXPECT_EQ(e.CursorPosition(), 2);

    FieldEditor none("--");  // no input position at all
    EXPECT_EQ(none.Type('a', true), Result::Refused);
    EXPECT_EQ(none.Shown('.'), "--");
}

TEST(FieldEditorTest, ClearFirstEmptiesOnlyForAnAcceptedCharacter) {
    FieldEditor e("####");
    e.SetText("123");
    // The third argument asks for the old text to be cleared first. The picture is tested before
    // that, so the refused x leaves 123 in place, while the accepted 9 replaces it.
    EXPECT_EQ(e.Type('x', true, true), Result::Refused);
    EXPECT_EQ(e.Text(), "123");
    EXPECT_EQ(e.Type('9', true, true), Result::Typed);
    EXPECT_EQ(e.Text(), "9");
}

}  // namespace
