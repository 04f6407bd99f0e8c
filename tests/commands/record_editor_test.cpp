/*
 * Runs the record commands (edit, delete, tag, untag) on an in-memory session of a headless
 * machine and checks what they leave behind. A test fills the table and queues its keys first,
 * because the command reads them while it runs. It then hands the command's return value to
 * Repaint, so that the main screen can be compared afterwards. A hook fired at key reads saves the
 * screen, which is how forms and messages that are closed again by the end can still be examined.
 * Table, view, palette and toolkit all live in one session, so the drawing helpers and the
 * commands see the same state.
 */
#include "commands/record_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "model/colours.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/records.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

using namespace ui::key;
using testing_support::TextAt;
using velt::AddressRecord;
using velt::EditMode;

// The character the form shows in field positions that hold no text, which sets an unfilled
// position apart from a typed blank.
const char Pad = static_cast<char>(250);
std::string Pads(int n) {
    return std::string(static_cast<std::size_t>(n), Pad);
}
std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
// Fills a text with blanks on the right up to the width, the shape texts have in the data file:
// "Smith" at width 40 becomes the name and 35 blanks.
std::string Cut(const std::string& s, int width) {
    return ui::LeftJustify(s, width);
}

// The headless machine comes in as a base class, so it is constructed before the session member
// that is built on it.
class RecordEditorTest : public ::testing::Test, protected testing_support::HeadlessFixture {
  protected:
    velt::Session session{machine.machine};
    // A reference into the session, so it must stay declared after it.
    ui::Toolkit& tk = session.toolkit;
    // The toolkit is reset before anything is drawn, and the hook goes in last. The DB directory
    // is where the tests later read VELT.DTA and VELT.inx.
    void SetUp() override {
        velt::ResetToolkit(tk);
        velt::SetDefaultSettings(session.Settings);
        velt::ChooseColourScheme(session.palette, 2);
        std::filesystem::create_directories(dir / "DB");
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, machine.memory);
        // The screen as it stands at the first key of a command.
        tk.KeyPressedHook = [this](ui::KeyCode&) {
            // The picture is taken before the key takes effect: screens[0] is what the user sees
            // when the first key is due, and screens.size() tells how many keys were read.
            screens.push_back(ScreenText());
            rows24.push_back(Row(24));
        };
    }

    // Appends n records named "Record 1" to "Record n". The numbering of the names starts again
    // with each call, so tests that loop empty the table first.
    void AddRecords(int n, bool loaded = false) {
        for (int i = 1; i <= n; ++i) {
            AddressRecord r;
            r.Name = "Record " + std::to_string(i);
            if (loaded) r.Name = Cut(r.Name.str(), 40);
            // The next free slot, counted from 1. It follows RecordCount, which grows with each
            // record added.
            r.Position = static_cast<std::uint16_t>(session.book.RecordCount + 1);
            testing_support::AddRecord(session.book, r);
        }
        velt::RenumberPositions(session.book);
        // The commands start from a screen that already shows the records, so list and status line
        // are drawn here and not left to the command under test.
        velt::RedrawRecords(tk, session.book, session.view, session.palette);
        velt::DrawStatus(tk, session.book, session.view, session.palette, machine.memory);
    }
    // Makes a slot the current one and sets which slot heads the list. The caller must pick a slot
    // that is visible from that top, since nothing here scrolls.
    void MakeCurrent(int slot, int top = 1) {
        // The old line loses its highlight while CurrentIndex and TopIndex still describe it.
        // After the assignments below, this call would be given the new slot instead.
        velt::Unhighlight(tk, session.book, session.view, session.palette,
                          session.book.CurrentIndex);
        session.book.CurrentIndex = slot;
        session.view.TopIndex = top;
        velt::RedrawRecords(tk, session.book, session.view, session.palette);
    }
    // The names in slot order. Slots count from 1, and each slot up to RecordCount must hold a
    // record because it is dereferenced without a test.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int slot = 1; slot <= session.book.RecordCount; ++slot)
            names.push_back(session.book.RecordTable[slot]->Name.str());
        return names;
    }
    // Checks the two rules a table must keep after inserting or deleting: a record's Position
    // equals its slot, and the slot behind the last record is empty.
    void ExpectPositionsAreSlots() const {
        for (int slot = 1; slot <= session.book.RecordCount; ++slot) {
            EXPECT_EQ(session.book.RecordTable[slot]->Position, slot);
        }
        // A full table has no slot behind the last record to look at.
        if (session.book.RecordCount < velt::MaxRecords) {
            EXPECT_FALSE(session.book.RecordTable[session.book.RecordCount + 1]);
        }
    }
    // Counts the sounds that consist of exactly the two done tones. The speaker keeps its sounds
    // for the whole test, so a test compares with a running total and not with 1 per command.
    int DoneTones() const {
        int n = 0;
        for (const auto& s : machine.speaker.sounds) {
            if (s.tones == std::vector<platform::Tone>{{800, 150}, {600, 100}}) ++n;
        }
        return n;
    }
    // Cuts columns from..to, both included and counted from 1, out of a saved screen. A row takes
    // 81 characters, 80 columns and a separator: row 3, column 34 is at 2 * 81 + 33 = 195.
    std::string ScreenRow(const std::string& screen, int y, int from, int to) const {
        return screen.substr(static_cast<std::size_t>((y - 1) * 81 + from - 1),
                             static_cast<std::size_t>(to - from + 1));
    }
    // The record line of layout 1 on the main screen.
    std::string ListLine(int slot) const { return Row(4 + slot - session.view.TopIndex, 3, 44); }

    std::vector<std::string> screens;
    // Row 24 at each key read, kept apart because the range message for Ref Code appears there.
    std::vector<std::string> rows24;
};

// With no records there is no current one to insert behind, yet CurrentIndex is 1 and has to stay
// so. Escape is the only key, so the single saved screen is the untouched form.
TEST_F(RecordEditorTest, NewRecordInAnEmptyTableShowsAnEmptyFormAndAbandonsCleanly) {
    Keys({Escape});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::New));
    ASSERT_EQ(screens.size(), 1u);
    const std::string& form = screens[0];
    EXPECT_EQ(ScreenRow(form, 3, 34, 45), " New Record ");
    EXPECT_EQ(ScreenRow(form, 5, 8, 20), " Name       :");
    EXPECT_EQ(ScreenRow(form, 16, 8, 20), " Information:");
    // Information takes two rows, and the second has no label.
    EXPECT_EQ(ScreenRow(form, 17, 8, 21), Blanks(14));
    EXPECT_EQ(ScreenRow(form, 11, 8, 70), Blanks(63));
    const std::string eraseKeys = " ALT D : Erase Current Field      ALT E : Erase All Fields";
    const std::string endKeys = " [ESC] : Abort                    F10   : Store Record";
    EXPECT_EQ(TextAt(form, 8, 19, eraseKeys.size()), eraseKeys);
    EXPECT_EQ(TextAt(form, 8, 20, endKeys.size()), endKeys);
    EXPECT_EQ(ScreenRow(form, 5, 22, 61), Pads(40));
    // The slashes of a date belong to the empty field; only the digit positions show the filler.
    EXPECT_EQ(ScreenRow(form, 13, 22, 29), Pads(2) + "/" + Pads(2) + "/" + Pads(2));
    // Ref Code is a number and starts as "0", not as an empty field.
    EXPECT_EQ(ScreenRow(form, 15, 22, 26), "0" + Pads(4));
    EXPECT_EQ(ScreenRow(form, 17, 22, 71), Pads(50));
    EXPECT_EQ(session.help.HelpContext, 36);

    EXPECT_EQ(session.book.RecordCount, 0);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_FALSE(session.book.RecordTable[1]);
    EXPECT_EQ(Row(3, 3, 8), "  Name");  // the window is gone
    EXPECT_FALSE(ui::GetCursor(tk).visible);
    // The viewport must be back on the record area, whose first line starts at column 3 of row 4.
    // Later list drawing depends on it.
    EXPECT_EQ(ui::GetViewport(tk).x1, 3);
    EXPECT_EQ(ui::GetViewport(tk).y1, 4);
}

// Follows one record from the keys through the table to both files. District and County are passed
// over with a second Tab, so their blanks in the file are tested too.
TEST_F(RecordEditorTest, NewRecordIsStoredAndSavedInTheDataFile) {
    Type("Smith");
    Keys({Tab});
    Type("1 High St");
    Keys({Tab, Tab});
    Type("london");
    Keys({Tab, Tab});
    Type("ab1 2cd");
    Keys({Tab});
    Type("0123 456");
    Keys({Tab});
    Type("251290");
    Keys({Tab});
    Type("0101");
    // Ref Code already holds "0", and End puts the cursor behind it before the digits are typed.
    Keys({Tab, End});
    Type("42");
    Keys({Tab});
    Type("hello");
    Keys({F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::New));

    ASSERT_EQ(session.book.RecordCount, 1);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    const AddressRecord& r = *session.book.RecordTable[1];
    EXPECT_EQ(r.Name, "Smith");
    EXPECT_EQ(r.City, "LONDON");
    EXPECT_EQ(r.PostCode, "AB1 2CD");
    EXPECT_EQ(r.RefCode, 42);  // typed after the "0": "042"
    EXPECT_EQ(r.Birthdate, 33230);
    // A date typed without a year is kept as a day number within the year, so 01/01 becomes 1. The
    // file shows it with a blank year.
    EXPECT_EQ(r.WeddingAnv, 1);
    EXPECT_EQ(r.Information, "hello");
    EXPECT_EQ(r.Tagged, 0);
    // Two columns for the tag mark, five letters and 35 blanks fill the 42 columns from 3 to 44.
    EXPECT_EQ(ListLine(1), "  Smith" + Blanks(35));
    EXPECT_EQ(At(3, 4).attr, session.palette.ActiveFieldColour.Attribute());
    EXPECT_EQ(Row(1, 1, 22), "Records :   1 Tagged :");

    ASSERT_FALSE(velt::WriteDatabase(*session.machine.files, session.Settings, session.book,
                                     session.database)
                     .Failed());
    std::string data = dir.Read("DB/VELT.DTA");
    // One record of 350 characters, followed by a closing one of 351.
    ASSERT_EQ(data.size(), 350u + 351u);
    // The widths add up to 350: five texts of 40, then 10, 20, two dates of 8, 3 for Ref Code, 100
    // for Information and the carriage return. Ref Code is right-justified, hence " 42".
    std::string expected = Cut("Smith", 40) + Cut("1 High St", 40) + Blanks(40) +
                           Cut("LONDON", 40) + Blanks(40) + Cut("AB1 2CD", 10) +
                           Cut("0123 456", 20) + "25/12/90" + "01/01/  " + " 42" +
                           Cut("hello", 100) + "\r";
    EXPECT_EQ(data.substr(0, 350), expected);
    // The closing record is a backslash, 349 blanks and a carriage return, which makes it one
    // character longer than a data record.
    EXPECT_EQ(data.substr(350), "\\" + Blanks(349) + "\r");
    // The index entry holds the first two characters of each field in file order, such as "Sm", "1
    // ", two blanks for District and "LO", and ends with the bytes 1 and 0. The explicit length of
    // 24 is needed because the last byte is a zero, which would otherwise end the string.
    EXPECT_EQ(dir.Read("DB/VELT.inx"), std::string("Sm1   LO  AB012501 4he\x01\x00", 24));
}

// Runs the same input twice, once stored with F10 and once abandoned. From slot 3 the stored
// record takes slot 4, and the old slots 4 and 5 move up to 5 and 6.
TEST_F(RecordEditorTest, NewRecordGoesBehindTheCurrentOne) {
    for (bool finish : {true, false}) {
        velt::ResetRecordTable(session.book);
        AddRecords(5);
        MakeCurrent(3);
        Type("New");
        Key(finish ? F10 : Escape);
        velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                      velt::EditRecord(session, EditMode::New));
        if (finish) {
            EXPECT_EQ(Names(), (std::vector<std::string>{"Record 1", "Record 2", "Record 3", "New",
                                                         "Record 4", "Record 5"}));
            EXPECT_EQ(session.book.CurrentIndex, 4);
        } else {
            EXPECT_EQ(Names(), (std::vector<std::string>{"Record 1", "Record 2", "Record 3",
                                                         "Record 4", "Record 5"}));
            EXPECT_EQ(session.book.CurrentIndex, 3);
        }
        ExpectPositionsAreSlots();
        // TopIndex is 1 here, so slot 4 is on row 7 and slot 3 on row 6.
        EXPECT_EQ(At(3, 4 + session.book.CurrentIndex - 1).attr,
                  session.palette.ActiveFieldColour.Attribute());
        // The first record is current in neither round. Its plain colour shows that no old
        // highlight was left behind.
        EXPECT_EQ(At(3, 4).attr, session.palette.FieldColour.Attribute());
    }
}

// Texts from the data file carry blanks up to the full field width. F10 comes as the first key, so
// the blanks must go even from fields the cursor never entered.
TEST_F(RecordEditorTest, ModifyDropsTheTrailingBlanksOfLoadedTexts) {
    AddressRecord r;
    r.Name = Cut("Smith", 40);
    r.City = Cut("york", 40);
    r.PostCode = Cut("Y1", 10);
    r.Telephone = Cut("123", 20);
    r.Information = Cut("note", 100);
    r.RefCode = 7;
    r.Tagged = 1;
    // The record is put straight into slot 1, and both counts are then set by hand to agree with
    // it, as one record that is tagged.
    velt::CreateRecord(session.book, r, 1);
    session.book.RecordCount = 1;
    session.book.TaggedCount = 1;
    velt::RenumberPositions(session.book);
    velt::RedrawRecords(tk, session.book, session.view, session.palette);
    Keys({F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(ScreenRow(screens[0], 3, 33, 47), " Modify Record ");
    // Fillers right behind the name prove that the blanks are gone; blanks that were kept would
    // show as blanks.
    EXPECT_EQ(ScreenRow(screens[0], 5, 22, 28), "Smith" + Pads(2));
    EXPECT_EQ(ScreenRow(screens[0], 15, 22, 26), "7" + Pads(4));
    const AddressRecord& m = *session.book.RecordTable[1];
    EXPECT_EQ(m.Name, "Smith");
    EXPECT_EQ(m.City, "york");  // not retyped, so not capitalised
    EXPECT_EQ(m.PostCode, "Y1");
    EXPECT_EQ(m.Telephone, "123");
    EXPECT_EQ(m.Information, "note");
    EXPECT_EQ(m.RefCode, 7);
    // The tag is not typed in this test and has to survive the storing.
    EXPECT_EQ(m.Tagged, 1);
    EXPECT_EQ(session.book.RecordCount, 1);
}

// Up from Name goes to the last line of the form and Down from there returns to Name. Three steps
// up from Name pass both Information lines and end on Ref Code.
TEST_F(RecordEditorTest, TheFieldsFormARing) {
    AddRecords(1);
    Keys({Up});
    Type("x");  // second Information line
    Keys({Down});
    Type("y");  // back on Name, at its end
    Keys({Up, Up, Up});
    Type("z");  // Ref Code
    Keys({F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    EXPECT_EQ(session.book.RecordTable[1]->Name, "Record 1y");
    // The first Information line is empty and the second holds "x". They are joined without
    // filling up the first, so no blanks precede the letter.
    EXPECT_EQ(session.book.RecordTable[1]->Information, "x");
    EXPECT_EQ(session.book.RecordTable[1]->RefCode, 0);  // "z" is no digit
}

// A text of 70 letters is split at 50: the first line is full, the second has 20 letters and 30
// fillers.
TEST_F(RecordEditorTest, InformationIsEditedOnTwoLines) {
    std::string info;
    for (int i = 0; i < 70; ++i) info += static_cast<char>('A' + i % 26);
    AddRecords(1);
    session.book.RecordTable[1]->Information = info;
    // Two steps up from Name reach the first Information line, where Home and Del remove its first
    // letter.
    Keys({Up, Up, Home, Del, F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(ScreenRow(screens[0], 16, 22, 71), info.substr(0, 50));
    EXPECT_EQ(ScreenRow(screens[0], 17, 22, 71), info.substr(50) + Pads(30));
    // The second line does not move up while editing, but the two are joined without a gap: 49 and
    // 20 letters give 69.
    EXPECT_EQ(session.book.RecordTable[1]->Information, info.substr(1, 49) + info.substr(50));
}

TEST_F(RecordEditorTest, CityAndCountyAreTypedInCapitals) {
    AddRecords(1);
    session.book.RecordTable[1]->City = "york";
    // Three steps down from Name pass Address and District and reach City. End puts the cursor
    // behind the stored "york", so old and newly typed letters can be told apart.
    Keys({Down, Down, Down, End});
    Type("shire");
    Keys({Tab});
    Type("kent");
    Keys({F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    EXPECT_EQ(session.book.RecordTable[1]->City, "yorkSHIRE");
    EXPECT_EQ(session.book.RecordTable[1]->County, "KENT");
}

TEST_F(RecordEditorTest, EraseAllAndFinishEmptiesOnlyTheName) {
    AddRecords(1);
    session.book.RecordTable[1]->Address = "Street";
    session.book.RecordTable[1]->RefCode = 12;
    // Tab first moves on from Name to Address, and 'Y' answers the question that AltE raises. F10
    // then follows at once, with no other field visited after the erasing.
    Keys({Tab, AltE, 'Y', F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    EXPECT_EQ(session.book.RecordTable[1]->Name, "");
    EXPECT_EQ(session.book.RecordTable[1]->Address, "Street");
    EXPECT_EQ(session.book.RecordTable[1]->RefCode, 12);
}

// One edit is in a field already left and one in the field still being typed when the form is
// abandoned. Neither may reach the table, whether Escape or the right mouse button ends the form.
TEST_F(RecordEditorTest, AbandoningDiscardsEveryEdit) {
    for (ui::KeyCode abandon : {Escape, MouseRightButton}) {
        velt::ResetRecordTable(session.book);
        AddRecords(2);
        // Clears the stored name first, so that "Changed" would replace it instead of being added
        // to it.
        Keys({AltD});
        Type("Changed");
        Keys({Tab});  // left, so stored into the copy
        Type("Road");
        Key(abandon);
        velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                      velt::EditRecord(session, EditMode::Modify));
        EXPECT_EQ(Names(), (std::vector<std::string>{"Record 1", "Record 2"}));
        EXPECT_EQ(session.book.RecordTable[1]->Address, "");
        EXPECT_EQ(session.book.RecordCount, 2);
    }
}

// Ref Code has three columns in the data file, so 999 is the largest value that fits; 1000 would
// need a fourth.
TEST_F(RecordEditorTest, RefCodeIsLimitedToWhatTheDataFileHolds) {
    AddRecords(1);
    const std::string message =
        "Error value must be in the range 0 to 999 - press any key & correct";
    Keys({Up, Up, Up, AltD});
    Type("1000");
    Keys({Tab, Escape});  // the message; ESC puts back the stored 0
    // Tab and Up leave the field and come back to it with the stored 0, which is then erased for
    // the second attempt.
    Keys({Tab, Up, AltD});
    Type("999");
    Keys({F10});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::Modify));
    int shown = 0;
    // The row must match the whole centred message. Finding it at exactly one key read shows that
    // 1000 was refused and 999 accepted.
    for (const std::string& row : rows24) {
        if (row == ui::CentreJustify(message, 80)) ++shown;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(session.book.RecordTable[1]->RefCode, 999);
    ASSERT_FALSE(velt::WriteDatabase(*session.machine.files, session.Settings, session.book,
                                     session.database)
                     .Failed());
    // Ref Code follows 246 characters: five texts of 40, then 10, 20 and two dates of 8.
    EXPECT_EQ(dir.Read("DB/VELT.DTA").substr(246, 3), "999");
}

// With each slot in use, New shows a message instead of the form. The one key only answers that
// message, so a single screen is saved.
TEST_F(RecordEditorTest, FullTableRefusesANewRecord) {
    AddRecords(velt::MaxRecords);
    Keys({'x'});
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::New));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(ScreenRow(screens[0], 12, 29, 54), " No More Records Allowed. ");
    EXPECT_EQ(session.book.RecordCount, velt::MaxRecords);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_EQ(At(3, 4).attr, session.palette.ActiveFieldColour.Attribute());
}

// When memory runs short the command shows two questions in a row and then returns to its caller
// with the table unchanged.
TEST_F(RecordEditorTest, TooLittleMemoryOffersTheBackupAndReturns) {
    AddRecords(2);
    machine.memory.free = 11999;
    Keys({'x', 'y'});  // the memory message, then Y at the backup question
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::EditRecord(session, EditMode::New));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].find("No Free Memory. Quitting Program."), std::string::npos);
    EXPECT_NE(screens[1].find(" Backup Database ? [Y/N] "), std::string::npos);
    EXPECT_EQ(session.book.RecordCount, 2);
    // The Y at the second question wrote the file: two records of 350 and the closing one of 351.
    EXPECT_EQ(dir.Read("DB/VELT.DTA").size(), 2u * 350u + 351u);
}

TEST_F(RecordEditorTest, DeletingTheCurrentRecord) {
    struct Case {
        // Number of records, first listed slot and current slot before the deletion.
        int count, top, current;
        int wantTop, wantCurrent;
        std::string wantName;  // of the current record afterwards
    };
    // The last row deletes slot 30 while the list starts at 13: slot 29 becomes current and the
    // list stays where it is, which puts the highlight on row 4 + 29 - 13 = 20.
    const Case cases[] = {
        {5, 1, 3, 1, 3, "Record 4"},        // the one that followed
        {5, 1, 5, 1, 4, "Record 4"},        // the last: the new last
        {1, 1, 1, 1, 1, ""},                // the only: an empty table
        {30, 13, 13, 12, 12, "Record 12"},  // the top of the list: the list moves up
        {30, 13, 30, 13, 29, "Record 29"},
    };
    for (const Case& c : cases) {
        velt::ResetRecordTable(session.book);
        AddRecords(c.count);
        MakeCurrent(c.current, c.top);
        // Tags the record to be deleted and also slot 1, so the count must fall by exactly one. If
        // both are the same record only one is tagged, and the count goes from 1 to 0.
        session.book.RecordTable[c.current]->Tagged = 1;
        session.book.RecordTable[1]->Tagged = 1;
        session.book.TaggedCount = c.current == 1 ? 1 : 2;
        // Earlier rounds have sounded the tone as well, so only the increase is checked.
        int tones = DoneTones();
        velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                      velt::DeleteCurrentRecord(session));
        std::string label = std::to_string(c.count) + "/" + std::to_string(c.current);
        EXPECT_EQ(session.book.RecordCount, c.count - 1) << label;
        EXPECT_EQ(session.book.TaggedCount, c.current == 1 ? 0 : 1) << label;
        EXPECT_EQ(session.view.TopIndex, c.wantTop) << label;
        EXPECT_EQ(session.book.CurrentIndex, c.wantCurrent) << label;
        if (session.book.RecordCount > 0) {
            EXPECT_EQ(session.book.RecordTable[session.book.CurrentIndex]->Name, c.wantName)
                << label;
            // The record that becomes current is untagged in these cases, so its line starts with
            // two blanks.
            EXPECT_EQ(ListLine(session.book.CurrentIndex), Cut("  " + c.wantName, 42)) << label;
            EXPECT_EQ(At(3, 4 + session.book.CurrentIndex - session.view.TopIndex).attr,
                      session.palette.ActiveFieldColour.Attribute())
                << label;
        } else {
            // With no record left, the first list row must be blank over all 75 columns from 3 to
            // 77.
            EXPECT_EQ(Row(4, 3, 77), Blanks(75));
        }
        ExpectPositionsAreSlots();
        EXPECT_EQ(DoneTones(), tones + 1) << label;
    }
}

// Deletes first with nothing tagged, then with slots 2 and 4 tagged. The second run closes two
// separate gaps and needs the positions renumbered.
TEST_F(RecordEditorTest, DeletingTaggedRecords) {
    AddRecords(5);
    MakeCurrent(4);
    velt::Repaint(
        tk, session.book, session.view, session.palette, machine.memory,
        velt::DeleteTaggedRecords(session));  // none tagged: nothing goes, the first is current
    EXPECT_EQ(session.book.RecordCount, 5);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    // The tone reports that the command has finished, not that something was deleted.
    EXPECT_EQ(DoneTones(), 1);

    session.book.RecordTable[2]->Tagged = 1;
    session.book.RecordTable[4]->Tagged = 1;
    session.book.TaggedCount = 2;
    MakeCurrent(5);
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::DeleteTaggedRecords(session));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Record 1", "Record 3", "Record 5"}));
    EXPECT_EQ(session.book.TaggedCount, 0);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_EQ(session.view.TopIndex, 1);
    ExpectPositionsAreSlots();
    EXPECT_EQ(Row(1, 1, 23), "Records :   3 Tagged : ");
    EXPECT_EQ(ListLine(2), Cut("  Record 3", 42));
    // Three records fill rows 4 to 6, so row 7 must have lost its old line.
    EXPECT_EQ(Row(7, 3, 77), Blanks(75));
}

TEST_F(RecordEditorTest, DeletingAllRecords) {
    AddRecords(20);
    // Both the current slot and the top of the list differ from 1, so the checks below prove that
    // the command resets them.
    MakeCurrent(19, 2);
    session.book.TaggedCount = 1;
    session.book.RecordTable[5]->Tagged = 1;
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::DeleteAllRecords(session));
    EXPECT_EQ(session.book.RecordCount, 0);
    EXPECT_EQ(session.book.TaggedCount, 0);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_EQ(session.view.TopIndex, 1);
    EXPECT_FALSE(session.book.RecordTable[1]);
    EXPECT_EQ(Row(4, 3, 77), Blanks(75));
    EXPECT_EQ(Row(1, 1, 26), "Records :   0 Tagged :   0");
    EXPECT_EQ(DoneTones(), 1);
}

// Slot 2 is on row 5 with its tag mark in column 3. Each command is also repeated, because a
// second run must not change the count again.
TEST_F(RecordEditorTest, TaggingTheCurrentRecord) {
    AddRecords(3);
    MakeCurrent(2);
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::TagCurrentRecord(session));
    EXPECT_EQ(session.book.RecordTable[2]->Tagged, 1);
    EXPECT_EQ(session.book.TaggedCount, 1);
    EXPECT_EQ(Row(5, 3, 12), "* Record 2");
    // Drawing the tag mark must not cost the current line its highlight.
    EXPECT_EQ(At(3, 5).attr, session.palette.ActiveFieldColour.Attribute());
    EXPECT_EQ(Row(1, 1, 26), "Records :   3 Tagged :   1");
    EXPECT_EQ(DoneTones(), 1);

    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::TagCurrentRecord(session));  // already tagged: nothing, not even the tone
    EXPECT_EQ(session.book.TaggedCount, 1);
    EXPECT_EQ(DoneTones(), 1);

    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::UntagCurrentRecord(session));
    EXPECT_EQ(session.book.RecordTable[2]->Tagged, 0);
    EXPECT_EQ(session.book.TaggedCount, 0);
    EXPECT_EQ(Row(5, 3, 12), "  Record 2");
    EXPECT_EQ(DoneTones(), 2);
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::UntagCurrentRecord(session));
    EXPECT_EQ(session.book.TaggedCount, 0);
    EXPECT_EQ(DoneTones(), 2);
}

TEST_F(RecordEditorTest, TaggingAndUntaggingAll) {
    AddRecords(4);
    // One record is tagged beforehand and must not be counted twice: the total has to be 4, not 5.
    session.book.RecordTable[2]->Tagged = 1;
    session.book.TaggedCount = 1;
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::TagAllRecords(session));
    EXPECT_EQ(session.book.TaggedCount, 4);
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(session.book.RecordTable[slot]->Tagged, 1);
        EXPECT_EQ(Row(3 + slot, 3, 3), "*");
    }
    EXPECT_EQ(Row(1, 1, 26), "Records :   4 Tagged :   4");
    velt::Repaint(tk, session.book, session.view, session.palette, machine.memory,
                  velt::UntagAllRecords(session));
    EXPECT_EQ(session.book.TaggedCount, 0);
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(session.book.RecordTable[slot]->Tagged, 0);
    EXPECT_EQ(Row(5, 3, 3), " ");
    // One tone for each of the two commands, however many records they changed.
    EXPECT_EQ(DoneTones(), 2);
}

}  // namespace
