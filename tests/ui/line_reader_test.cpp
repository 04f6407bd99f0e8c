/*
 * Checks the line reader at three depths: the window and field positions by themselves, the
 * LineEdit key handling by itself, and whole Read_String and Read_Number calls on a headless
 * machine. The whole calls need their keys queued first, because the reader works through the
 * queue before it returns; afterwards the tests look at the variable, the screen, the cursor and
 * the sounds. What the user saw in between is caught by a hook that runs as each key is handed
 * out. Settings live in the toolkit and last from one call to the next within a test, while a new
 * test starts again from Init_Reader.
 */
#include "ui/reader_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_program.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

using testing_support::HeadlessFixture;
using ui::LineEdit;
namespace key = ui::key;

namespace {

// The reader fills the unused positions of a field with character 250, the default PadChar, so an
// expected row is the text plus Pad(width - length). The cast is there because 250 does not fit a
// signed char.
const std::string Pad(int n) {
    return std::string(n, static_cast<char>(250));
}

// Every test gets its own machine, toolkit and freshly initialised reader settings, so a test may
// change tk.ReaderSettings without putting anything back.
class LineReaderTest : public ::testing::Test {
  protected:
    LineReaderTest() { ui::Init_Reader(tk); }

    // The beeps of the reader that sounded so far.
    int Beeps() const {
        int n = 0;
        // The speaker list is never emptied here, so the count covers the whole test. A sound
        // counts when it is exactly one tone {500, 50} with the alert flag set; a second tone or a
        // missing flag leaves it out.
        for (const auto& s : fx.machine.speaker.sounds) {
            if (s.tones == std::vector<platform::Tone>{{500, 50}} && s.alert) ++n;
        }
        return n;
    }

    // Notes the screen row and the cursor each time a key is handed out, so a
    // test can see what the user saw when pressing it.
    void WatchKeys(int row) {
        // The hook runs before the reader acts on the key, so entry i shows the effect of keys 0
        // to i-1. After Keys({'d', key::Ins}) entry 0 is the field as it opened and entry 1
        // already contains the d. Both vectors grow across several reader calls in one test.
        tk.KeyPressedHook = [this, row](ui::KeyCode&) {
            rowsSeen.push_back(fx.Row(row));
            cursorsSeen.push_back(ui::GetCursor(tk));
        };
    }

    HeadlessFixture fx;
    // Bound to a member of fx, so it has to stay declared after fx: members are initialised in the
    // order of their declaration.
    ui::Toolkit& tk = fx.toolkit;
    std::vector<std::string> rowsSeen;
    std::vector<ui::CursorInfo> cursorsSeen;
};

// ---- layout ---------------------------------------------------------------

TEST(LineReaderLayout, PlacesWindowPromptAndFieldOnTheScreen) {
    struct Case {
        int column, row, width;
        const char* prompt;
        int style;
        int wx1, wy1, wx2, wy2, promptX, promptY, fieldX, fieldY;
    };
    // The first case traced: the window starts on column 11, so the prompt starts on 12; its 17
    // characters put the field on 29; 40 positions end on 68 and the right frame stands on 69. The
    // fourth case needs 1 + 14 + 40 + 1 = 56 columns, hence a left edge of 25 for a right edge of
    // 80. In the last one "Bottom" takes columns 13 to 18, against the right frame on 19.
    const Case cases[] = {
        // The three uses of the program.
        {11, 11, 40, "Path & Filename :", 7, 11, 10, 69, 12, 12, 11, 29, 11},
        {10, 10, 40, "Enter String :", 2, 10, 9, 65, 11, 11, 10, 25, 10},
        {30, 10, 4, "Enter Number :", 2, 30, 9, 49, 11, 31, 10, 45, 10},
        // Too far right: moved left until the right frame is on column 80.
        {50, 10, 40, "Enter String :", 2, 25, 9, 80, 11, 26, 10, 40, 10},
        // Without a window the field itself ends on column 80.
        {70, 5, 10, "Name:", 0, 0, 0, 0, 0, 66, 5, 71, 5},
        // A window that would start above row 1, and a column left of 1.
        {0, 1, 5, "X", 2, 2, 1, 9, 3, 3, 2, 4, 2},
        // Prompts on the borders: the field starts inside the left frame.
        {10, 10, 8, "^Top", 2, 10, 9, 19, 11, 11, 9, 11, 10},
        {10, 10, 8, "_Bottom", 2, 10, 9, 19, 11, 13, 11, 11, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        ui::ReaderLayout l = ui::LayOutReader(c.column, c.row, c.width, c.prompt, c.style);
        // A style of 0 means no window; the four frame coordinates have no meaning then and are
        // not compared.
        EXPECT_EQ(l.hasWindow, c.style > 0);
        if (l.hasWindow) {
            EXPECT_EQ(l.windowX1, c.wx1);
            EXPECT_EQ(l.windowY1, c.wy1);
            EXPECT_EQ(l.windowX2, c.wx2);
            EXPECT_EQ(l.windowY2, c.wy2);
        }
        EXPECT_EQ(l.promptX, c.promptX);
        EXPECT_EQ(l.promptY, c.promptY);
        EXPECT_EQ(l.fieldX, c.fieldX);
        EXPECT_EQ(l.fieldY, c.fieldY);
    }
}

TEST_F(LineReaderTest, SearchPromptDrawsItsWindowAndLeavesItOpen) {
    // Selects the colours that the two attribute checks below depend on, 15 on 1 for the prompt
    // and the field.
    ui::SetReaderColours(tk, false);
    std::string text = "smi";
    fx.Key(key::Enter);
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);

    // 201 and 188 are the top-left and bottom-right corners of the double-line frame in code page
    // 437. The field starts on 25, so its 40 positions end on 64 and the frame closes on 65.
    EXPECT_EQ(fx.At(10, 9).ch, 201);
    EXPECT_EQ(fx.At(65, 11).ch, 188);
    // The literal is broken after \xBA because a hex escape takes in all hex digits that follow,
    // and the E of "Enter" is one.
    EXPECT_EQ(fx.Row(10, 10, 65),
              "\xBA"
              "Enter String :"
              "smi" +
                  Pad(37) + "\xBA");
    EXPECT_EQ(fx.At(11, 10).attr, 0x1F);  // prompt 15 on 1
    EXPECT_EQ(fx.At(25, 10).attr, 0x1F);  // field 15 on 1
    // Read_String returns with its window still open, so closing it is the caller's job.
    // CloseWindow then brings back the blank row that was underneath.
    EXPECT_EQ(ui::OpenWindowCount(tk), 1);
    ui::CloseWindow(tk);
    EXPECT_EQ(fx.Row(10), std::string(80, ' '));
}

TEST_F(LineReaderTest, MovedWindowKeepsItsRightFrameOnTheScreen) {
    std::string text;
    fx.Key(key::Enter);
    // Starting on column 60 the box would end on 115, so it moves left to 25. The field then
    // covers columns 40 to 79, all padding because the text is empty.
    ui::Read_String(tk, 60, 10, 40, "Enter String :", 2, text);
    EXPECT_EQ(fx.At(25, 9).ch, 201);
    EXPECT_EQ(fx.At(80, 9).ch, 187);
    EXPECT_EQ(fx.At(80, 10).ch, 186);
    EXPECT_EQ(fx.Row(10, 40, 79), Pad(40));
}

// ---- editing keys ---------------------------------------------------------

TEST(LineEditKeys, EditTheTextAndTheCursorAsTheKeyTableSays) {
    using O = LineEdit::Outcome;
    struct Case {
        const char* name;
        int width;
        const char* start;
        bool insert;
        std::vector<ui::KeyCode> keys;
        const char* text;
        int cursor;
        int refused;
    };
    // Editing starts with the cursor after the text, but never beyond the width: "ab" in 10
    // positions gives 3, "abcd" in 4 gives 4. That cap is why typing Z into the full field
    // replaces the d, and why Backspace there removes the c on position 3 and leaves "abd".
    const Case cases[] = {
        {"typed after the text", 10, "ab", false, {'c', 'd'}, "abcd", 5, 0},
        {"overwrite in the middle", 10, "abcd", false, {key::Home, key::Right, 'X'}, "aXcd", 3, 0},
        {"insert in the middle", 10, "abcd", true, {key::Home, key::Right, 'X'}, "aXbcd", 3, 0},
        {"overwrite on the last position of a full field", 4, "abcd", false, {'Z'}, "abcZ", 4, 0},
        {"insert on a full field takes nothing, silently", 4, "abcd", true, {'Z'}, "abcd", 4, 0},
        {"backspace on position 1 does nothing",
         10,
         "abc",
         false,
         {key::Home, key::Backspace},
         "abc",
         1,
         0},
        {"backspace deletes before the cursor", 10, "abc", false, {key::Backspace}, "ab", 3, 0},
        {"backspace on a full field deletes under the cursor's left",
         4,
         "abcd",
         false,
         {key::Backspace},
         "abd",
         3,
         0},
        {"del under the cursor, none after the text",
         10,
         "abc",
         false,
         {key::Del, key::Home, key::Del},
         "bc",
         1,
         0},
        {"right stops one past the text",
         10,
         "ab",
         false,
         {key::Home, key::Right, key::Right, key::Right, key::Right},
         "ab",
         3,
         0},
        {"right stops on the last position",
         3,
         "abc",
         false,
         {key::Home, key::Right, key::Right, key::Right},
         "abc",
         3,
         0},
        {"left stops on 1; mouse moves like the arrows",
         10,
         "abc",
         false,
         {key::Left, key::Left, key::Left, key::Left, key::MouseRight, key::MouseLeft},
         "abc",
         1,
         0},
        {"end goes after the text", 10, "abc", false, {key::Home, key::End}, "abc", 4, 0},
        {"alt-d empties the field", 10, "abc", false, {key::AltD}, "", 1, 0},
        {"ins toggles insert mode", 10, "abc", false, {key::Home, key::Ins, 'X'}, "Xabc", 2, 0},
        {"mouse up and down are ignored",
         10,
         "abc",
         false,
         {key::MouseUp, key::MouseDown},
         "abc",
         4,
         0},
        {"other keys are refused",
         10,
         "abc",
         false,
         {key::F1, key::Up, key::PgDn, 200, 1, 127},
         "abc",
         4,
         6},
        {"every printable character, no case change",
         10,
         "",
         false,
         {' ', '~', 'a', 'Z'},
         " ~aZ",
         5,
         0},
    };
    ui::ReaderSettingsRecord settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit edit(LineEdit::Kind::Text, c.width, c.start);
        // The first argument asks for the cursor on position 1, the second sets insert mode. Start
        // is called before the first key so that each case begins in a known state.
        edit.Start(false, c.insert);
        int refused = 0;
        for (ui::KeyCode k : c.keys) {
            O o = edit.Apply(k, settings);
            // None of the keys in the table ends the input, so Stored or Escaped would be an
            // error. A key that is ignored, such as MouseUp, answers Going; Refused is the answer
            // that makes the reader beep.
            EXPECT_TRUE(o == O::Going || o == O::Refused);
            if (o == O::Refused) ++refused;
        }
        EXPECT_EQ(edit.text, c.text);
        EXPECT_EQ(edit.cursor, c.cursor);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(LineEditKeys, NumberFieldTakesDigitsOnly) {
    ui::ReaderSettingsRecord settings;
    LineEdit edit(LineEdit::Kind::Digits, 4, "");
    edit.Start(false, false);
    for (ui::KeyCode k : {'-', '+', '.', 'a', 'E', ' '}) {
        // Refused characters leave the text alone, so the field is still empty when the digits
        // come. The cast to char makes a failure name the character instead of its number.
        EXPECT_EQ(edit.Apply(k, settings), LineEdit::Outcome::Refused) << char(k);
    }
    for (ui::KeyCode k : {'0', '4', '9'})
        EXPECT_EQ(edit.Apply(k, settings), LineEdit::Outcome::Going);
    // The field holds characters, not a value: the leading zero stays until a number is made of
    // it.
    EXPECT_EQ(edit.text, "049");
}

TEST(LineEditKeys, EndingKeysAndTheirSettings) {
    ui::ReaderSettingsRecord settings;
    LineEdit edit(LineEdit::Kind::Text, 10, "abc");
    edit.Start(false, false);
    EXPECT_EQ(edit.Apply(key::Enter, settings), LineEdit::Outcome::Stored);
    EXPECT_EQ(edit.Apply(key::Escape, settings), LineEdit::Outcome::Escaped);
    EXPECT_EQ(edit.Apply(key::Tab, settings), LineEdit::Outcome::Refused);
    // Added behind the Enter that is there by default. Apply reads the settings on each call, so
    // the same Tab that was refused a moment ago now stores, with no new Start.
    settings.ExitKeys.push_back(key::Tab);
    EXPECT_EQ(edit.Apply(key::Tab, settings), LineEdit::Outcome::Stored);
    // With ESC not allowed the key is treated as an unknown one and refused, rather than ending
    // the input.
    settings.EscAllowed = false;
    EXPECT_EQ(edit.Apply(key::Escape, settings), LineEdit::Outcome::Refused);
    EXPECT_EQ(edit.text, "abc");
}

TEST(LineEditKeys, StartPositionsAndEraseOnFirstKey) {
    ui::ReaderSettingsRecord settings;
    // The text is cut in the constructor, before Start places the cursor. With all 3 positions
    // taken the cursor opens on 3, not on 4.
    LineEdit full(LineEdit::Kind::Text, 3, "abcdef");  // cut to the width
    EXPECT_EQ(full.text, "abc");
    full.Start(false, false);
    EXPECT_EQ(full.cursor, 3);
    full.Start(true, false);
    EXPECT_EQ(full.cursor, 1);

    settings.EraseOnFirstKey = true;
    LineEdit edit(LineEdit::Kind::Text, 10, "old");
    edit.Start(false, false);
    // The erase waits for the first typed character. Left moves from 4 to 3 and keeps "old"; n
    // then clears the field and e follows it. Without the erase the two letters would overwrite
    // from position 3 and give "olne".
    edit.Apply(key::Left, settings);  // moving is no typing
    edit.Apply('n', settings);
    edit.Apply('e', settings);
    EXPECT_EQ(edit.text, "ne");
}

// ---- Read_String ----------------------------------------------------------

TEST_F(LineReaderTest, EnterStoresEscKeeps) {
    std::string text = "Smith";
    // The field shows "Jo" when ESC arrives, but the caller's string is written on storing alone,
    // so it still holds "Smith".
    fx.Keys({key::AltD, 'J', 'o', key::Escape});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    EXPECT_EQ(text, "Smith");
    EXPECT_EQ(tk.ReaderSettings.LastKey, key::Escape);
    EXPECT_EQ(fx.Row(10, 25, 30), "Smith" + Pad(1));  // redrawn from the old text

    // An emptied field is a valid string: Enter stores "", unlike a number field, where empty
    // keeps the old value by default.
    fx.Keys({key::AltD, key::Enter});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(tk.ReaderSettings.LastKey, key::Enter);

    tk.ReaderSettings.ExitKeys.push_back(key::F10);
    fx.Keys({'a', 'b', key::F10});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(tk.ReaderSettings.LastKey, key::F10);
}

TEST_F(LineReaderTest, ATooLongTextIsCutToTheField) {
    std::string text(50, 'x');
    fx.Key(key::Enter);
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    // Pressing Enter without typing is enough to shorten the caller's string from 50 to 40
    // characters. The frame on column 65 shows that the surplus was not drawn over it.
    EXPECT_EQ(text, std::string(40, 'x'));
    EXPECT_EQ(fx.Row(10, 25, 65), std::string(40, 'x') + "\xBA");
}

TEST_F(LineReaderTest, RefusedKeysBeepButBackspaceOnPositionOneDoesNot) {
    std::string text = "ab";
    // F1 and Up are refused and beep, which gives 2. Backspace on position 1 has nothing to
    // delete, yet it is a known key and stays silent.
    fx.Keys({key::Home, key::Backspace, key::F1, key::Up, key::Enter});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(text, "ab");

    tk.ReaderSettings.Beep = false;
    fx.Keys({key::F1, key::Enter});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);
    // Still 2 because Beeps() counts from the start of the test: the second F1 added nothing.
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(LineReaderTest, CursorFollowsTheFieldAndItsShapeTheMode) {
    ui::SetViewport(tk, 3, 4, 77, 21);  // positions are the screen's, not the viewport's
    // The cursor is hidden before the call so that the checks prove both halves: the reader shows
    // it while editing and hides it again afterwards.
    ui::CursorOff(tk);
    const ui::CursorInfo before = ui::GetCursor(tk);
    WatchKeys(10);
    std::string text = "abc";
    fx.Keys({'d', key::Ins, 'e', key::Enter});
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, text);

    ASSERT_EQ(cursorsSeen.size(), 4u);
    // The field starts on column 25, so after three characters the cursor is on 28. Entry 1 was
    // taken when Ins was handed out, after the d; entry 2 is the first one in insert mode.
    EXPECT_EQ(cursorsSeen[0].x, 28);  // after "abc"
    EXPECT_EQ(cursorsSeen[0].y, 10);
    EXPECT_TRUE(cursorsSeen[0].visible);
    EXPECT_EQ(cursorsSeen[0].start, 6);  // overwrite: the underline
    EXPECT_EQ(cursorsSeen[1].x, 29);
    EXPECT_EQ(cursorsSeen[2].start, 4);  // insert: the half block
    EXPECT_EQ(cursorsSeen[2].end, 7);
    // Row strings count from 0 and columns from 1, so index 24 is column 25, the first of the
    // field.
    EXPECT_EQ(rowsSeen[1].substr(24, 5), "abcd" + Pad(1));

    const ui::CursorInfo after = ui::GetCursor(tk);
    EXPECT_EQ(after.visible, before.visible);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.start, before.start);
}

// ---- Read_Number ----------------------------------------------------------

TEST_F(LineReaderTest, EmptyNumberFieldKeepsTheOldValue) {
    std::uint16_t n = 25;
    // With AcceptEmpty on, as it is by default, Enter on an empty field is no error: n stays 25
    // and the field is drawn again from it.
    fx.Keys({key::AltD, key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    EXPECT_EQ(n, 25);
    EXPECT_EQ(fx.Row(10, 45, 48), "25" + Pad(2));

    fx.Keys({key::AltD, '7', key::Escape});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    EXPECT_EQ(n, 25);

    fx.Keys({key::AltD, '7', key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    EXPECT_EQ(n, 7);
}

TEST_F(LineReaderTest, ZeroStartsEmptyAndAFiveDigitNumberShowsFourDigits) {
    std::uint16_t n = 0;
    WatchKeys(10);
    fx.Key(key::Enter);
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    // BlankZero is on by default, so a value of 0 opens as four pad characters instead of "0".
    EXPECT_EQ(rowsSeen.at(0).substr(44, 4), Pad(4));
    EXPECT_EQ(n, 0);

    // Five digits do not fit four positions, so the field opens with "3323". Enter stores what is
    // shown, and the value changes although nothing was typed.
    n = 33230;
    fx.Key(key::Enter);
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    EXPECT_EQ(rowsSeen.at(1).substr(44, 4), "3323");
    EXPECT_EQ(n, 3323);
}

TEST_F(LineReaderTest, ALetterInANumberFieldBeeps) {
    std::uint16_t n = 0;
    // x and - are refused one by one with a beep each; the digits around them close up to 42.
    fx.Keys({'4', 'x', '-', '2', key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(LineReaderTest, OutOfRangeIsReportedOnTheMessageRowAndEditedAgain) {
    ui::SetReaderColours(tk, false);  // messages on row 24, 15 on 5
    std::uint16_t n = 15;
    WatchKeys(24);
    // 5 is out of range; any key resumes with the typed text; 2 makes it 52,
    // still out; ESC on that message restores 15; Enter then stores it.
    fx.Keys({key::AltD, '5', key::Enter, 'x', '2', key::Enter, key::Escape, key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 10, 20);
    EXPECT_EQ(n, 15);

    const std::string message = ui::CentreJustify(
        "Error value must be in the range 10 to 20 - press any key to resume", 80);
    // One entry per key, the keys that answer a message included. Entries 3 and 6 were taken as x
    // and ESC were handed out, with the message on the row. The x is used up by the message and
    // does not reach the field, which is why the 2 makes 52.
    ASSERT_EQ(rowsSeen.size(), 8u);
    EXPECT_EQ(rowsSeen[3], message);
    EXPECT_EQ(rowsSeen[4], std::string(80, ' '));  // the row is back
    EXPECT_EQ(rowsSeen[6], message);
    // One beep for each of the two messages.
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(fx.Row(10, 45, 48), "15" + Pad(2));
}

TEST_F(LineReaderTest, EmptyFieldWithoutAcceptEmptyIsNoNumber) {
    tk.ReaderSettings.AcceptEmpty = false;
    std::uint16_t n = 0;
    WatchKeys(11);  // message row 0: the row below the field
    // The field opens empty because n is 0. Enter brings the message, the space answers it, and 3
    // with Enter is then accepted. Entry 1 is the row as the space was handed out.
    fx.Keys({key::Enter, ' ', '3', key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 0, n, 0, 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(rowsSeen.at(1), ui::CentreJustify("Invalid number - press any key to resume", 80));
}

TEST_F(LineReaderTest, RangeArgumentsAreCorrected) {
    struct Case {
        std::uint16_t start, minimum, maximum;
        const char* typed;
        std::uint16_t result;
    };
    const Case cases[] = {
        {70, 50, 60, "", 50},     // out of range: the minimum, even when nothing is stored
        {7, 100, 100, "0", 0},    // a minimum not below the maximum becomes 0
        {7, 0, 0, "9999", 9999},  // a maximum of 0 is 65535
    };
    for (const Case& c : cases) {
        std::uint16_t n = c.start;
        // Alt-D removes the start value first, or the typed digits would be added behind it. The
        // case without typing ends with ESC, to show that 70 becomes 50 even when nothing is
        // stored.
        if (*c.typed) fx.Key(key::AltD);
        fx.Type(c.typed);
        fx.Key(*c.typed ? key::Enter : key::Escape);
        ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, c.minimum, c.maximum);
        EXPECT_EQ(n, c.result) << c.typed;
        // Read_Number leaves its window open, so without this the boxes would pile up from case to
        // case.
        ui::CloseWindow(tk);
    }
}

TEST_F(LineReaderTest, ValueBeyondSixteenBitsIsOutOfRange) {
    ui::SetReaderColours(tk, true);
    std::uint16_t n = 1;
    WatchKeys(24);
    fx.Keys({key::AltD});
    // The field is 6 wide so that all five digits fit. 70000 cut to sixteen bits would be 4464,
    // which lies inside 0 to 65535, so the range has to be checked before the value is narrowed.
    // Alt-D, five digits and Enter are entries 0 to 6, hence entry 7 for the message.
    fx.Type("70000");
    fx.Keys({key::Enter, key::Escape, key::Enter});
    ui::Read_Number(tk, 20, 10, 6, "N:", 2, n, 0, 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(rowsSeen.at(7), ui::CentreJustify("Error value must be in the range 0 to 65535 - "
                                                "press any key to resume",
                                                80));
    EXPECT_EQ(fx.At(1, 24).attr, 0x07);  // restored
}

TEST_F(LineReaderTest, NumbersRightAfterInput) {
    tk.ReaderSettings.NumbersRight = true;
    std::uint16_t n = 0;
    fx.Keys({'4', '2', key::Enter});
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, n, 0, 0);
    // The digits are typed from the left as usual; once the input is over the number is drawn
    // against the right end, on columns 47 and 48.
    EXPECT_EQ(fx.Row(10, 45, 48), Pad(2) + "42");
}

TEST_F(LineReaderTest, MessageRowOnTheLastRowGoesAbove) {
    std::uint16_t n = 3;
    // With MessageRow 0 the message belongs below the field, but below row 25 there is no row, so
    // it goes to 24.
    WatchKeys(24);
    fx.Keys({key::AltD, '9', key::Enter, key::Escape, key::Enter});
    ui::Read_Number(tk, 1, 25, 4, "N:", 0, n, 1, 5);
    EXPECT_EQ(n, 3);
    EXPECT_NE(rowsSeen.at(3).find("Error value must be in the range 1 to 5"), std::string::npos);
}

TEST(LineReaderSettings, DefaultsAndStartUpValues) {
    testing_support::HeadlessFixture fx;
    ui::Toolkit& tk = fx.toolkit;
    // Set before Init_Reader because the message colour is chosen there from the video mode. That
    // is also why this test builds its own fixture instead of using LineReaderTest, whose
    // constructor has already run Init_Reader.
    fx.machine.machine.screen.videoMode = 7;
    ui::Init_Reader(tk);
    const ui::ReaderSettingsRecord& s = tk.ReaderSettings;
    EXPECT_EQ(s.PadChar, 250);
    EXPECT_TRUE(s.EscAllowed && s.Beep && s.AcceptEmpty && s.BlankZero);
    EXPECT_FALSE(s.StartInInsert || s.CursorAtStart || s.NumbersRight || s.EraseOnFirstKey);
    // Foreground and background are packed into one number to compare them together; this is not
    // the layout of a screen attribute, where the background is the high half.
    EXPECT_EQ(s.FieldFg * 16 + s.FieldBg, 0 * 16 + 7);
    EXPECT_EQ(s.MessageFg, 15);  // monochrome display
    EXPECT_EQ(s.MessageRow, 0);
    EXPECT_EQ(s.ExitKeys, std::vector<ui::KeyCode>{key::Enter});

    fx.machine.machine.screen.videoMode = 3;
    ui::Init_Reader(tk);
    EXPECT_EQ(s.MessageFg, 12);
    // Turned off on purpose: SetReaderColours sets more than colours and switches the beep back
    // on. s refers to the live record, so it shows each change.
    tk.ReaderSettings.Beep = false;
    ui::SetReaderColours(tk, false);
    EXPECT_TRUE(s.Beep);
    EXPECT_EQ(s.MessageRow, 24);
    EXPECT_EQ(s.MessageFg * 16 + s.MessageBg, 15 * 16 + 5);
    ui::SetReaderColours(tk, true);
    EXPECT_EQ(s.FieldFg * 16 + s.FieldBg, 15 * 16 + 0);
    EXPECT_EQ(s.MessageFg * 16 + s.MessageBg, 0 * 16 + 15);
}

}  // namespace
