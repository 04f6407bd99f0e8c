/*
 * Runs whole forms on a machine without a screen or keyboard and checks what a user and the
 * calling program would see. A test queues its keys first, builds the form (create, place, bind to
 * variables) and calls Process_Input, which reads the queue until a key or a hook ends the form.
 * The screen cells, the bound variables, the recorded sounds and the last key are then compared.
 * Variables are bound by reference, so they must outlive the form that writes to them. The
 * programming errors are tested apart, since they end the program by an exception.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "support/headless_program.h"
#include "ui/dates.h"
#include "ui/form_engine.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

using namespace ui::key;
using ui::KeyCode;

// The filler drawn at input positions that hold no character. Expected rows need it spelled out,
// because an empty position is not a space: "abc" in five positions reads as "abc" and two of
// these.
const char Pad = static_cast<char>(250);
std::string Pads(int n) {
    return std::string(static_cast<std::size_t>(n), Pad);
}

const std::string InvalidNumber = "Invalid number - press any key ... and make correction!";
const std::string DateFormatMessage =
    "Error format is DD/MM/YY  - press any key ... and make correction!";
const std::string EraseQuestion = "Erase all entries!  Are you sure? (Y/N)";

class FormEngineTest : public ::testing::Test, protected testing_support::HeadlessFixture {
  protected:
    // The hook survives ResetFormEngine, so tests that reset in a loop can go on counting
    // messages. A test that installs its own KeyPressedHook replaces this one; rows24 then stays
    // empty and TimesShown has nothing to count.
    void SetUp() override {
        ui::ResetFormEngine(tk);
        ui::SetViewport(tk, 1, 1, 80, 25);
        // Row 24 as it stands whenever a key is read: an engine message is
        // there only while it waits for its key.
        tk.KeyPressedHook = [this](KeyCode&) { rows24.push_back(Row(24)); };
    }

    // Counts the sounds made of exactly one tone of 750 for 150. The list is not cleared between
    // forms, so a test that runs two forms sees the sum of both.
    int Beeps() const {
        int n = 0;
        for (const auto& s : machine.speaker.sounds) {
            if (s.tones.size() == 1 && s.tones[0] == platform::Tone{750, 150}) ++n;
        }
        return n;
    }
    // How many keys were read while the message stood on row 24, centred.
    int TimesShown(const std::string& message) const {
        // The message may have 80 characters at most: the subtraction is unsigned and would wrap
        // round for a longer one. InvalidNumber has 55, so (80 - 55) / 2 puts 12 spaces before it.
        std::string centred = std::string((80 - message.size()) / 2, ' ') + message;
        int n = 0;
        for (const std::string& row : rows24) {
            // Compares the start of the row only, so whatever follows the message does not matter.
            if (row.rfind(centred, 0) == 0) ++n;
        }
        return n;
    }

    std::vector<std::string> rows24;
    ui::Toolkit& tk = toolkit;
};

// Three fields in a ring on rows 5 to 7 from column 10: a text, a Word, a date.
class ThreeFields : public FormEngineTest {
  protected:
    // With both limits 0 the Word field takes the full range 0 to 65535. The four numbers after
    // the field ID are its neighbours in the order up, down, left, right, so field 1 goes up or
    // left to 3 and down or right to 2.
    void Build(int options = ui::form_option::Default, std::uint16_t lower = 0,
               std::uint16_t upper = 0) {
        ui::Create_Fields(tk, 3);
        // Has to come before the Add_..._Field calls below, because a field takes over the options
        // in force when it is bound.
        ui::Set_Options(tk, options);
        ui::Add_Field(tk, 1, 3, 2, 3, 2, 10, 5);
        ui::Add_Field(tk, 2, 1, 3, 1, 3, 10, 6);
        ui::Add_Field(tk, 3, 2, 1, 2, 1, 10, 7);
        ui::Add_String_Field(tk, 1, text, "*****");
        ui::Add_Word_Field(tk, 2, number, "", lower, upper);
        ui::Add_Date_Field(tk, 3, date, ui::DDMMYY, "", dateLower, dateUpper);
        // Set on each build, since Dispose_fields switches escape off again.
        ui::Allow_Escape(tk, true);
    }
    std::string text = "abc";
    std::uint16_t number = 42;
    // A day count with 1 January 1900 as 0: 90 * 365 = 32850, plus 22 leap days, plus 358 days to
    // 25 December gives 33230. Dates typed without a year do not fit this count: 0101 is stored as
    // 1 and 2512 as 360.
    ui::DateNumber date = 33230;  // 25/12/90
    ui::DateNumber dateLower = 0, dateUpper = 0;
};

TEST_F(ThreeFields, DrawsTheFieldsInTheirColoursAndFinishesWithF10) {
    Build();
    Key(F10);
    ui::Process_Input(tk, 1);
    EXPECT_EQ(ui::LastFormKey(tk), F10);
    EXPECT_EQ(Row(5, 10, 14), "abc" + Pads(2));
    EXPECT_EQ(Row(6, 10, 14), "42" + Pads(3));
    EXPECT_EQ(Row(7, 10, 17), "25/12/90");
    // The attribute is background * 16 + foreground, so 15 on 1 is 1 * 16 + 15 = 0x1F and 1 on 7
    // is 0x71.
    EXPECT_EQ(At(10, 5).attr, 0x1F);  // the current field, 15 on 1
    EXPECT_EQ(At(10, 6).attr, 0x71);  // the others, 1 on 7
    EXPECT_EQ(Beeps(), 0);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(date, 33230);
}

TEST_F(ThreeFields, EmptyDateShowsPadsAroundItsSlashes) {
    date = 0;
    Build();
    // The first pair colours the current field (14 on 0, 0x0E) and the second the other fields (7
    // on 0, 0x07). The third pair is not checked here.
    ui::Set_Colours(tk, 14, 0, 7, 0, 15, 4);
    Key(F10);
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Row(7, 10, 17), Pads(2) + "/" + Pads(2) + "/" + Pads(2));
    EXPECT_EQ(At(10, 7).attr, 0x07);
    EXPECT_EQ(At(10, 5).attr, 0x0E);
}

// A field is stored at the moment it is left, not when the form ends. Tab stores "xabc" and then
// 427, the 7 having been added after the 42 because the cursor starts at the end of the text. ESC
// drops just the field it is pressed in, so the date keeps 33230.
TEST_F(ThreeFields, LeftFieldsAreStoredEvenWhenTheFormIsAbandoned) {
    Build();
    Keys({Home});
    Type("x");
    Keys({Tab});
    Type("7");
    Keys({Tab, AltD});
    Type("0101");  // typed into the date but never left
    Keys({Escape});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(ui::LastFormKey(tk), Escape);
    EXPECT_EQ(text, "xabc");
    EXPECT_EQ(number, 427);
    EXPECT_EQ(date, 33230);
}

TEST_F(ThreeFields, FullFieldBeepsInInsertModeAndIsReplacedInOverwrite) {
    text = "abcde";
    Build();
    // With five characters in five positions, X has no room in insert mode and beeps. Ins switches
    // to overwrite, the cursor is still on the first character, and Y replaces the "a".
    Keys({Home});
    Type("X");
    Keys({Ins});
    Type("Y");
    Keys({F10});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(text, "Ybcde");
    // The default insert hook shows overwrite with a block cursor.
    EXPECT_EQ(ui::GetCursor(tk).start, 0);
}

TEST_F(ThreeFields, CursorColumnSkipsTheSlashesAndEndFindsTheFifthDigit) {
    date = 0;
    Build();
    std::vector<int> columns;
    // Runs before the key is acted on, so each entry is the column where the previous key left the
    // cursor. The date starts in column 10 with slashes in 12 and 15, hence 11 to 13 after the
    // second digit and 14 to 16 after the fourth.
    tk.KeyPressedHook = [&](KeyCode&) { columns.push_back(ui::GetCursor(tk).x); };
    Type("2512");
    Keys({Home, End, F10});
    ui::Process_Input(tk, 3);
    EXPECT_EQ(columns, (std::vector<int>{10, 11, 13, 14, 16, 10, 16}));
    EXPECT_EQ(date, 360);  // 25 December without a year
}

TEST_F(ThreeFields, EmptyWordAndDateFields) {
    struct Case {
        int options;
        int field;
        std::string message;  // empty: passes and stores 0
    };
    // An emptied field gets the same message as a malformed one when the options do not allow
    // empty fields.
    const Case cases[] = {
        {ui::form_option::EmptyAllowed, 2, ""},
        {ui::form_option::EmptyAllowed, 3, ""},
        {0, 2, InvalidNumber},
        {0, 3, DateFormatMessage},
    };
    for (const Case& c : cases) {
        ui::ResetFormEngine(tk);
        rows24.clear();
        number = 42;
        date = 33230;
        Build(c.options);
        // AltD empties the field and Tab tries to leave it, which is what sets off the check. ESC
        // then ends the form, whether the cursor has moved on or the refused field is still
        // current.
        Keys({AltD, Tab});
        if (!c.message.empty()) Key('x');  // the message's key
        Keys({Escape});
        ui::Process_Input(tk, c.field);
        if (c.message.empty()) {
            EXPECT_EQ(c.field == 2 ? number : date, 0) << c.field;
        } else {
            EXPECT_EQ(TimesShown(c.message), 1) << c.message;
            EXPECT_EQ(number, 42);
            EXPECT_EQ(date, 33230);
        }
        ui::Dispose_fields(tk);
    }
}

// ESC at a message does not end the form, even though Allow_Escape is on. It reloads 42 with the
// cursor behind it, so the 7 makes 427, and the second Tab passes the check and stores it.
TEST_F(ThreeFields, EscapeAtAMessagePutsBackTheStoredValue) {
    Build();
    Keys({AltD});
    Type("1.5");
    Keys({Tab, Escape});  // the message, then ESC at it
    Type("7");            // the cursor is still in the field, at its end
    Keys({Tab, F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(TimesShown(InvalidNumber), 1);
    EXPECT_EQ(number, 427);
    EXPECT_EQ(ui::LastFormKey(tk), F10);
}

TEST_F(ThreeFields, AnotherKeyAtAMessageKeepsTheTextAsTyped) {
    Build();
    Keys({AltD});
    Type("1.5");
    // The q is used up by the message and does not reach the field. The ESC after it is an
    // ordinary key again and abandons the form, leaving "1.5" on the screen and 42 in the
    // variable.
    Keys({Tab, 'q', Escape});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(Row(6, 10, 14), "1.5" + Pads(2));
    EXPECT_EQ(number, 42);
}

// A refused F10 beeps twice, once with the message and once because the form cannot end. The form
// then carries on in the same field, so the corrected 9 can be finished with a second F10.
TEST_F(ThreeFields, F10OnAnInvalidFieldGivesTheMessageAndOneMoreBeep) {
    Build();
    Keys({AltD});
    Type("1.5");
    Keys({F10, 'q'});  // message, key; the form goes on
    Keys({AltD});
    Type("9");
    Keys({F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(TimesShown(InvalidNumber), 1);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(ui::LastFormKey(tk), F10);
}

TEST_F(ThreeFields, NumberValidation) {
    struct Case {
        std::uint16_t lower, upper;
        std::string typed;
        std::string message;  // empty: stored
        std::uint16_t stored;
    };
    // An upper limit below the lower one counts as 65535, so 10 and 5 become 10 to 65535 and 7 is
    // too small. 99999 and -5 are readable numbers and get the range message, not a value wrapped
    // to 16 bits. 1-2 and 1E3 consist of characters the field accepts, but fail as numbers when it
    // is left.
    const Case cases[] = {
        {0, 999, "999", "", 999},
        {0, 999, "1000", "Error value must be in the range 0 to 999 - press any key & correct", 0},
        {0, 0, "65535", "", 65535},
        {0, 0, "99999", "Error value must be in the range 0 to 65535 - press any key & correct", 0},
        {0, 0, "-5", "Error value must be in the range 0 to 65535 - press any key & correct", 0},
        {10, 5, "7", "Error value must be in the range 10 to 65535 - press any key & correct", 0},
        {0, 0, "00070", "", 70},
        {0, 0, "1-2", InvalidNumber, 0},
        {0, 0, "1E3", InvalidNumber, 0},
        // Limits that are equal allow that one value.
        {7, 7, "7", "", 7},
        {7, 7, "8", "Error value must be in the range 7 to 7 - press any key & correct", 0},
        {7, 7, "6", "Error value must be in the range 7 to 7 - press any key & correct", 0},
    };
    for (const Case& c : cases) {
        ui::ResetFormEngine(tk);
        rows24.clear();
        // A value that no case stores, so an unchanged variable proves that the refused entry was
        // not written.
        number = 42;
        Build(ui::form_option::Default, c.lower, c.upper);
        Keys({AltD});
        Type(c.typed);
        Keys({Tab});
        if (!c.message.empty()) Key('q');
        Keys({Escape});
        ui::Process_Input(tk, 2);
        if (c.message.empty()) {
            EXPECT_EQ(number, c.stored) << c.typed;
        } else {
            EXPECT_EQ(TimesShown(c.message), 1) << c.typed;
            EXPECT_EQ(number, 42) << c.typed;
        }
        ui::Dispose_fields(tk);
    }
}

TEST_F(ThreeFields, DateValidation) {
    struct Case {
        std::string typed;
        std::string message;
        ui::DateNumber stored;
    };
    // This text has 79 characters, so the cut to 80 leaves it whole, and (80 - 79) / 2 = 0 places
    // it at the left edge of the row.
    const std::string range =
        "Error value must be in the range 01/01/78 to 31/12/99 - press any key & correct";
    // Both limits are themselves valid entries. 29 February passes for 96 and fails for 97, so the
    // leap year is checked; an impossible day or month gets the format message, while a real date
    // outside the limits gets the range message.
    const Case cases[] = {
        {"251290", "", 33230},
        {"010178", "", 28489},
        {"311299", "", 36523},  // the upper limit itself
        {"290296", "", ui::DateToNumber("29/02/96")},
        {"290297", DateFormatMessage, 0},
        {"320190", DateFormatMessage, 0},
        {"251300", DateFormatMessage, 0},
        {"010101", range.substr(0, 80), 0},
        {"2512", range.substr(0, 80), 0},  // no year: 360, below the lower limit
    };
    // Set before Build, which hands the limits to Add_Date_Field. They are 01/01/78 (78 * 365 + 19
    // leap days = 28489) and 31/12/99.
    dateLower = 28489;
    dateUpper = 36523;
    for (const Case& c : cases) {
        ui::ResetFormEngine(tk);
        rows24.clear();
        date = 7;
        Build();
        Keys({AltD});
        Type(c.typed);
        Keys({Tab});
        if (!c.message.empty()) Key('q');
        Keys({Escape});
        ui::Process_Input(tk, 3);
        if (c.message.empty()) {
            EXPECT_EQ(date, c.stored) << c.typed;
        } else {
            EXPECT_EQ(TimesShown(c.message), 1) << c.typed;
            EXPECT_EQ(date, 7) << c.typed;
        }
        ui::Dispose_fields(tk);
    }
}

// Erasing clears the shown text of all three fields and makes field 1 current without storing the
// field the cursor was in. F10 then stores the current field alone: text becomes empty, while
// number and date keep values that the screen no longer shows.
TEST_F(ThreeFields, EraseAllThenF10StoresOnlyFieldOne) {
    Build();
    Keys({AltE, 'y', F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(TimesShown(EraseQuestion), 1);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(date, 33230);
    EXPECT_EQ(Row(5, 10, 14), Pads(5));
    EXPECT_EQ(Row(6, 10, 14), Pads(5));
    EXPECT_EQ(Row(7, 10, 17), Pads(2) + "/" + Pads(2) + "/" + Pads(2));
    EXPECT_EQ(At(10, 5).attr, 0x1F);           // field 1 is current
    EXPECT_EQ(Row(24), std::string(80, ' '));  // the question is gone
}

TEST_F(ThreeFields, EraseAllAnsweredNoOrSwitchedOffChangesNothing) {
    Build();
    Keys({AltE, 'n', F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Row(6, 10, 14), "42" + Pads(3));
    ui::Dispose_fields(tk);

    // With the option off, AltE asks nothing and does not beep either. The counts below cover both
    // forms, and their single message and beep come from the first.
    Build(ui::form_option::EmptyAllowed);  // bit 5 off
    Keys({AltE, F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(TimesShown(EraseQuestion), 1);  // only the first time
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Row(6, 10, 14), "42" + Pads(3));
}

TEST_F(ThreeFields, WordOfZeroWithZeroBlankOff) {
    number = 0;
    Build(ui::form_option::EmptyAllowed);
    // Without zero-blank a 0 is shown as "0" with the cursor behind it, so typing 5 gives "05",
    // which is stored as 5. With zero-blank the same 0 is shown as an empty field.
    Type("5");
    Keys({F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(Row(6, 10, 14), "05" + Pads(3));
    EXPECT_EQ(number, 5);
    ui::Dispose_fields(tk);

    number = 0;
    Build(ui::form_option::Default);  // zero-blank on
    Keys({F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(Row(6, 10, 14), Pads(5));
}

TEST_F(ThreeFields, OptionsAreTakenWhenAFieldIsBound) {
    // Options of 0 refuse an empty field and the default ones allow it. The message for the
    // emptied field therefore shows that the later Set_Options did not reach it, although Options
    // returns the new value.
    Build(0);
    ui::Set_Options(tk, ui::form_option::Default);  // too late for these fields
    Keys({AltD, Tab, 'q', Escape});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(TimesShown(InvalidNumber), 1);
    EXPECT_EQ(ui::Options(tk), ui::form_option::Default);
}

TEST_F(ThreeFields, EraseFirstClearsTheFieldAtTheFirstCharacterTyped) {
    Build(ui::form_option::Default | ui::form_option::EraseFirst);
    // The 9 wipes the 42 instead of making 429. In the date the first 0 wipes 25/12/90 and the
    // other three digits are added after it.
    Type("9");
    Keys({Tab});
    Type("0101");  // only the first character clears
    Keys({F10});
    ui::Process_Input(tk, 2);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(date, 1);
    EXPECT_EQ(Row(7, 10, 17), "01/01/" + Pads(2));
}

// A neighbour of 0 ends the form, but the field must still pass its check first: Up on "1.5" gives
// the message and stays, and Up on 8 stores it and ends with Up as the last key.
TEST_F(ThreeFields, UpToANeighbourOfZeroEndsTheFormAfterStoring) {
    ui::Create_Fields(tk, 2);
    ui::Add_Field(tk, 1, 0, 2, 2, 2, 10, 5);
    ui::Add_Field(tk, 2, 1, 1, 1, 1, 10, 6);
    ui::Add_Word_Field(tk, 1, number, "", 0, 0);
    ui::Add_String_Field(tk, 2, text, "*****");
    Keys({AltD});
    Type("1.5");
    Keys({Up, 'q'});  // refused: the form goes on
    Keys({AltD});
    Type("8");
    Keys({Up});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(ui::LastFormKey(tk), Up);
    EXPECT_EQ(TimesShown(InvalidNumber), 1);
    EXPECT_EQ(number, 8);
}

TEST_F(FormEngineTest, MovementKeysReachTheirNeighbours) {
    struct Case {
        KeyCode key;
        int target;
    };
    const Case cases[] = {
        {Tab, 5},       {Enter, 5},    {MouseRight, 5}, {MouseLeftButton, 5},
        {CtrlRight, 5}, {ShiftTab, 4}, {MouseLeft, 4},  {CtrlLeft, 4},
        {Up, 2},        {MouseUp, 2},  {Down, 3},       {MouseDown, 3},
    };
    for (const Case& c : cases) {
        ui::ResetFormEngine(tk);
        // Index 0 is unused so that a field ID can serve as the index. The size is fixed before
        // binding, because growing the vector would move the strings the fields refer to.
        std::vector<std::string> values(6);
        ui::Create_Fields(tk, 5);
        ui::Add_Field(tk, 1, 2, 3, 4, 5, 10, 1);
        for (int id = 2; id <= 5; ++id) ui::Add_Field(tk, id, 1, 1, 1, 1, 10, id);
        for (int id = 1; id <= 5; ++id) ui::Add_String_Field(tk, id, values[id], "***");
        // The x goes into whichever field the key reached, and F10 stores it there, so the one
        // string that is not empty names the target.
        Keys({c.key});
        Type("x");
        Keys({F10});
        ui::Process_Input(tk, 1);
        for (int id = 1; id <= 5; ++id) {
            EXPECT_EQ(values[id], id == c.target ? "x" : "") << int(c.key) << " field " << id;
        }
        ui::Dispose_fields(tk);
    }
}

// The right mouse button ends the form under the same condition as ESC and is reported as itself.
// With escape switched off both just beep, and the form waits for F10.
TEST_F(ThreeFields, EscapeEndsTheFormOnlyWhenAllowed) {
    Build();
    Keys({MouseRightButton});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(ui::LastFormKey(tk), MouseRightButton);
    ui::Dispose_fields(tk);

    Build();
    ui::Allow_Escape(tk, false);
    Keys({Escape, MouseRightButton, F10});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(ui::LastFormKey(tk), F10);
}

TEST_F(ThreeFields, KeysWithoutAnActionOrOutsideThePictureOnlyBeep) {
    Build();
    // The control and function codes have no action here, and the a and + are outside the number
    // picture. Each must give exactly one beep, which is why the count is compared with the size
    // of this list.
    const std::vector<KeyCode> refused = {1, 7, 127, 128 + 30, F1, F2, PgUp, PgDn, 250, 'a', '+'};
    Keys({Tab});  // to the Word field
    for (KeyCode k : refused) Key(k);
    Key(255);  // no key at all: not even a beep
    Keys({Escape});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Beeps(), static_cast<int>(refused.size()));
    EXPECT_EQ(Row(6, 10, 14), "42" + Pads(3));
    EXPECT_EQ(ui::LastFormKey(tk), Escape);
}

TEST_F(FormEngineTest, FileNamePicturesTakeThePoundSign) {
    std::string name;
    ui::Create_Fields(tk, 1);
    ui::Add_Field(tk, 1, 1, 1, 1, 1, 27, 7);
    ui::Add_String_Field(tk, 1, name, "NNNNNNNN");
    // The pound sign arrives as a character of its own, not an extended key.
    machine.keyboard.events.push_back(platform::InputEvent::Key(156));
    // The dot, the backslash and the colon are refused with a beep each; the a and the underscore
    // are taken and follow the pound sign queued before them.
    Keys({'a', '.', '\\', ':', '_', F10});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(name, std::string(1, static_cast<char>(156)) + "a_");
    EXPECT_EQ(Beeps(), 3);
}

// Enter steps the choice instead of moving on, and wraps after the last item: 1, 2, 3, 1, 2 over
// four presses. The variable follows at each step, so neither the edits to the shown text nor ESC
// changes the 2 it ends on.
TEST_F(FormEngineTest, ChoiceCyclesWithEnterAndChangesItsVariableAtOnce) {
    int display = 1;
    std::string after;
    ui::Create_Fields(tk, 2);
    ui::Add_Field(tk, 1, 2, 2, 2, 2, 27, 9);
    ui::Add_Field(tk, 2, 1, 1, 1, 1, 27, 11);
    ui::Add_Choice_Field(tk, 1, display, {"Mono", "Color", "Auto"}, 3);
    ui::Add_String_Field(tk, 2, after, "***");
    ui::Allow_Escape(tk, true);
    std::vector<std::string> shown;
    // Records the field before each key takes effect, so shown[0] is the form as first drawn and
    // shown[5] is what Backspace left of "Color".
    tk.KeyPressedHook = [&](KeyCode&) { shown.push_back(Row(9, 27, 34)); };
    Keys({Enter, Enter, Enter, Enter});
    Keys({Backspace, AltD, 'z'});  // only the shown text changes; 'z' is refused
    Keys({Tab});
    Type("x");
    Keys({Escape});
    ui::Process_Input(tk, 1);
    // Stops the test here if too few keys were read, since the lines below index up to 5.
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], " Mono   ");
    EXPECT_EQ(shown[1], " Color  ");
    EXPECT_EQ(shown[2], " Auto   ");
    EXPECT_EQ(shown[3], " Mono   ");
    EXPECT_EQ(shown[4], " Color  ");
    EXPECT_EQ(shown[5], " Colo   ");
    EXPECT_EQ(display, 2);  // though abandoned
    EXPECT_EQ(after, "");   // Tab left the choice; the second field was not left
    EXPECT_EQ(Row(9, 27, 34), "        ");
    EXPECT_EQ(At(27, 9).attr, 0x71);
    EXPECT_EQ(Beeps(), 1);
}

// The short items after the long ones do not narrow the field. Items of up to 5 characters fill 8
// columns and items of up to 19 fill 23, so the width is not the longest item plus a fixed number.
TEST_F(FormEngineTest, ChoiceWidthFollowsTheLongestItemSoFar) {
    int a = 2, b = 1;
    ui::Create_Fields(tk, 2);
    ui::Add_Field(tk, 1, 2, 2, 2, 2, 1, 1);
    ui::Add_Field(tk, 2, 1, 1, 1, 1, 1, 2);
    ui::Add_Choice_Field(tk, 1, a, {"Mono", "Color"}, 2);
    ui::Add_Choice_Field(tk, 2, b, {std::string(19, 'a'), std::string(19, 'b'), "c", "d"}, 4);
    ui::Set_Colours(tk, 15, 1, 1, 7, 14, 4);
    Keys({F10});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Row(1, 1, 8), " Color  ");
    EXPECT_EQ(At(8, 1).attr, 0x1F);
    EXPECT_NE(At(9, 1).attr, 0x1F);
    EXPECT_EQ(At(23, 2).attr, 0x71);
    EXPECT_NE(At(24, 2).attr, 0x71);
}

TEST_F(ThreeFields, DisposeResetsTheFormButNotTheOptionsOrTheLastKey) {
    Build(ui::form_option::EmptyAllowed);
    ui::Set_Colours(tk, 14, 0, 7, 0, 15, 4);
    ui::Set_Beep(tk, false);
    // Leaves overwrite mode on and the beep and escape settings changed, so the second form can
    // show that Dispose_fields puts them back. In overwrite mode the z typed there would give
    // "zb", not "zab".
    Keys({Ins, 'q', Escape});  // overwrite; a refused key without a beep
    ui::Process_Input(tk, 2);
    EXPECT_EQ(Beeps(), 0);
    ui::Dispose_fields(tk);
    EXPECT_EQ(ui::LastFormKey(tk), Escape);
    EXPECT_EQ(ui::Options(tk), ui::form_option::EmptyAllowed);

    std::string fresh = "ab";
    ui::Create_Fields(tk, 1);
    ui::Add_Field(tk, 1, 1, 1, 1, 1, 10, 9);
    ui::Add_String_Field(tk, 1, fresh, "****");
    Keys({Escape, Home});  // escape is off again: a beep
    Type("z");             // insert mode is on again
    Keys({F10});
    ui::Process_Input(tk, 5);  // no such field: field 1 stays current
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(fresh, "zab");
    EXPECT_EQ(At(10, 9).attr, 0x1F);
}

TEST_F(ThreeFields, HooksRedirectReloadAndEnd) {
    Build();
    std::vector<bool> modes;
    int leaves = 0;
    ui::Set_Insert_Hook(tk, [&](bool insert) { modes.push_back(insert); });
    // Runs before the form acts on a key, and may swap the key, name a field to move to, or end
    // the form. A move does not use up the key: PgDn goes to field 2 and is then handled there,
    // where it has no action and beeps.
    ui::Set_Key_Hook(tk, [](KeyCode& key, int& target, int& result) {
        if (key == 'a') key = 'b';    // a changed key is acted on
        if (key == PgDn) target = 2;  // a move, then the key itself
        if (key == PgUp) result = ui::hook_result::EndForm;
        (void)result;
    });
    // The ID comes in as the field being left, and changing it redirects the move. Tab from 1
    // would go to 2 but lands on 3; for PgDn the ID is 3, stays as it is, and the target 2 set by
    // the key hook holds.
    ui::Set_Leave_Field_Hook(tk, [&](int& id, int&) {
        ++leaves;
        if (id == 1) id = 3;  // Tab from field 1 lands on 3
    });
    Keys({End});
    Type("a");
    Keys({Tab, Ins, Ins, PgDn, PgUp});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(text, "abcb");
    EXPECT_EQ(modes, (std::vector<bool>{false, true}));
    EXPECT_EQ(leaves, 2);  // 1 to 3 for Tab, 3 to 2 for PgDn
    EXPECT_EQ(ui::LastFormKey(tk), PgUp);
    EXPECT_EQ(At(10, 6).attr, 0x1F);
    EXPECT_EQ(Beeps(), 1);  // PgDn has no action; PgUp ended the form first
}

TEST_F(ThreeFields, EnterHookResultReloadsTheFieldFromItsVariable) {
    Build();
    // Changes the variable while the form is running. ReloadField makes the field take its text
    // from it again, so the row shows 1234 and F10 stores that number, not the 42 the form was
    // built with.
    ui::Set_Enter_Field_Hook(tk, [&](int& id, int& result) {
        if (id == 2) {
            number = 1234;
            result = ui::hook_result::ReloadField;
        }
    });
    Keys({Tab, F10});
    ui::Process_Input(tk, 1);
    EXPECT_EQ(Row(6, 10, 14), "1234" + Pads(1));
    EXPECT_EQ(number, 1234);
}

// The action gets the fixture so that a case can alter the machine, as the memory case does. The
// text is expected both on the screen and as the single line carried by the exit.
struct FatalCase {
    std::string name;
    std::function<void(testing_support::HeadlessFixture&)> action;
    std::string text;
};

TEST_F(FormEngineTest, ProgrammingErrorsEndTheProgramWithTheirTexts) {
    std::string s;
    std::uint16_t w = 0;
    const FatalCase cases[] = {
        {"count 0", [&](auto&) { ui::Create_Fields(tk, 0); },
         "Error 1: Invalid value of 0 in Create_Fields with a MaxInputFields of 60"},
        {"count 61", [&](auto&) { ui::Create_Fields(tk, 61); },
         "Error 1: Invalid value of 61 in Create_Fields with a MaxInputFields of 60"},
        {"memory",
         [&](auto& f) {
             f.machine.memory.free = 1000;
             ui::Create_Fields(tk, 3);
         },
         "Error 2 : Insufficient Memory on Heap. Available 1000. Required 1536"},
        {"Add_Field first", [&](auto&) { ui::Add_Field(tk, 1, 0, 0, 0, 0, 1, 1); },
         "Error 3 : Field operation not allowed before before Create_Fields"},
        {"bind first", [&](auto&) { ui::Add_String_Field(tk, 1, s, "***"); },
         "Error 3 : Field operation not allowed before before Create_Fields"},
        {"run first", [&](auto&) { ui::Process_Input(tk, 1); },
         "Error 3 : Field operation not allowed before before Create_Fields"},
        {"ID 0",
         [&](auto&) {
             ui::Create_Fields(tk, 3);
             ui::Add_Field(tk, 0, 0, 0, 0, 0, 1, 1);
         },
         "Error 4 : Field ID: 0 out of range"},
        {"ID 4",
         [&](auto&) {
             ui::Create_Fields(tk, 3);
             ui::Add_Word_Field(tk, 4, w, "", 0, 0);
         },
         "Error 4 : Field ID: 4 out of range"},
        {"X 81",
         [&](auto&) {
             ui::Create_Fields(tk, 3);
             ui::Add_Field(tk, 2, 0, 0, 0, 0, 81, 1);
         },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 2"},
        {"Y 26",
         [&](auto&) {
             ui::Create_Fields(tk, 3);
             ui::Add_Field(tk, 3, 0, 0, 0, 0, 1, 26);
         },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 3"},
        {"dispose none", [&](auto&) { ui::Dispose_fields(tk); },
         "Error 10 : Cannot Dispose_fields, no fields exist"},
        {"dispose twice",
         [&](auto&) {
             ui::Create_Fields(tk, 1);
             ui::Dispose_fields(tk);
             ui::Dispose_fields(tk);
         },
         "Error 10 : Cannot Dispose_fields, no fields exist"},
        {"after dispose",
         [&](auto&) {
             ui::Create_Fields(tk, 1);
             ui::Dispose_fields(tk);
             ui::Add_Field(tk, 1, 0, 0, 0, 0, 1, 1);
         },
         "Error 3 : Field operation not allowed before before Create_Fields"},
    };
    for (const FatalCase& c : cases) {
        ui::ResetFormEngine(tk);
        // Restores what the memory case lowers to 1000, which would otherwise carry over into the
        // cases after it.
        machine.memory.free = 400 * 1024;
        // Fills row 12 with dashes in another attribute, so the checks below can tell that the
        // error text covers just its own length and leaves the rest of the row alone.
        ui::WriteAt(tk, 1, 12, 7, 0, std::string(80, '-'));
        // The second key must still be queued afterwards, which proves that the error waits for
        // exactly one key.
        Keys({'k', 'n'});  // the first ends the wait
        try {
            c.action(*this);
            // Reached only if the action returns, which means the mistake did not end the program.
            ADD_FAILURE() << c.name << ": no end";
        } catch (const platform::ProgramExit& end) {
            EXPECT_EQ(end.code, 0) << c.name;
            EXPECT_EQ(end.lines, std::vector<std::string>{c.text}) << c.name;
        }
        EXPECT_EQ(Row(12, 1, static_cast<int>(c.text.size())), c.text) << c.name;
        EXPECT_EQ(At(1, 12).attr, 0x70) << c.name;
        EXPECT_EQ(Row(12, static_cast<int>(c.text.size()) + 1, 80),
                  std::string(80 - c.text.size(), '-'))
            << c.name;
        ASSERT_EQ(machine.keyboard.events.size(), 1u) << c.name;
        machine.keyboard.events.clear();
    }
}

// These texts are asked for directly by number, with the second argument filling in the ID where
// the text has one. Number 14 has no numbered text and gives "Aborting".
TEST(FormErrorTextTest, TheNumbersNoOperationRaises) {
    EXPECT_EQ(ui::FormErrorText(5, 12),
              "Error 5 : cannot change fields, invalid target field ID: 12");
    EXPECT_EQ(ui::FormErrorText(7), "Error 7 : Cannot Add_message before calling Add_Field");
    EXPECT_EQ(ui::FormErrorText(8, 3), "Error 8 : Cannot Add_Message, invalid Field ID: 3");
    EXPECT_EQ(ui::FormErrorText(9, 4),
              "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: 4");
    EXPECT_EQ(
        ui::FormErrorText(11),
        "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields");
    EXPECT_EQ(ui::FormErrorText(12), "Error 12 : Use Create_Tables before Activate_Table");
    EXPECT_EQ(ui::FormErrorText(13), "Error 13 : Cannot Activate_Table - Table outside range");
    EXPECT_EQ(ui::FormErrorText(14), "Aborting");
}

}  // namespace
