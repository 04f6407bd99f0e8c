/*
 * Draws the address book's main screen into an array of character cells and checks the characters,
 * the attributes and the record indexes that result. A typical test fills session.book, sets a
 * layout, calls DrawMainScreen, then calls the functions that move or change the view and reads
 * the cells back through fx. Columns, rows and records are counted from 1. The record area covers
 * columns 3 to 77 and rows 4 to 21, and those 18 rows are shared out by the layout's
 * RowsPerRecord. DrawMainScreen opens a window, so tests that draw in a loop close it before the
 * next pass.
 */
#include "screens/main_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/record_table.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/records.h"
#include "ui/screen.h"

using testing_support::AddRecord;
using testing_support::HeadlessFixture;

namespace {

// Fills the desktop when the palette says the display has colour; without colour the desktop is
// blanks. The value is negative where char is signed, so it is cast to an unsigned byte before it
// is compared with a cell.
constexpr char Shade = '\xB0';
// Drawn as the shadow of the record area, down column 2 and along row 22.
constexpr char Block = '\xDB';

// A negative count would turn into a huge size_t and make std::string throw, so widths must be
// zero or more.
std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// "Person 01" .. with the reference code and telephone following the number.
velt::AddressRecord Person(int i) {
    // Person(7) is "Person 07", "555-07" and code 7. The leading zero keeps names equally long up
    // to 99, which the comparisons of exact columns rely on.
    velt::AddressRecord r;
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    r.Name = "Person " + n;
    r.Telephone = "555-" + n;
    r.RefCode = static_cast<std::uint16_t>(i);
    return r;
}

// Holds one simulated machine and one session per test. Start brings both to a known state, and
// the helpers turn a row of cells into a single value that an assertion can compare.
class MainScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(2, true); }

    // Runs from SetUp with the colour scheme, and again at the start of the parameterised tests to
    // replace that state with the case's own. ColourDisplay is assigned after the scheme is
    // chosen, so the argument is the value that stands. The 400 * 1024 free bytes are what the
    // status line shows as 400K.
    void Start(int display, bool colourDisplay) {
        velt::ResetRecordTable(session.book);
        velt::ChooseColourScheme(session.palette, display);
        session.palette.ColourDisplay = colourDisplay;
        velt::SetLayout(session.view, 1);
        session.view.TopIndex = 1;
        fx.machine.memory.free = 400 * 1024;
    }

    // Appends to whatever the table already holds and starts again at Person 01, so a test that
    // needs exact indexes resets the table first.
    void AddPeople(int n) {
        for (int i = 1; i <= n; ++i) AddRecord(session.book, Person(i));
    }

    // The list line's name column, trimmed: which record a row shows.
    std::string NameOn(int row) {
        // Columns 3 and 4 hold the tag mark and a blank, and the 40 characters of the name follow.
        // On a blank row find_last_not_of returns npos, npos + 1 wraps to 0 and the result is
        // empty. In layout 4 these columns hold captions instead.
        std::string s = fx.Row(row, 5, 44);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::uint8_t AttrOf(const velt::Colour& c) { return ui::MakeAttribute(c.fg, c.bg); }
    // The column of the first cell of the row span whose attribute differs, 0 if none.
    int OffAttr(int y, int from, int to, std::uint8_t attr) {
        // Zero can mean "none" because columns start at 1. Comparing the result with 0 makes a
        // failure print the first wrong column.
        for (int x = from; x <= to; ++x) {
            if (fx.At(x, y).attr != attr) return x;
        }
        return 0;
    }
    // Cells lie row after row, 80 to a row, so index 85 is column 6 of row 2. Whole cells are
    // compared, which means that a change of colour alone counts, and the break counts a row once
    // however many of its cells differ.
    int ChangedRows(const std::array<platform::Cell, 2000>& before) {
        int rows = 0;
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                if (before[y * 80 + x] != fx.machine.machine.screen.cells[y * 80 + x]) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    }

    // The order of these members matters: they are initialised from top to bottom, session is
    // built on the machine inside fx, and tk refers to a member of session.
    HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
};

// The whole screen, cell by cell: texts as rows, attributes as a picture of
// letters, in each scheme and with and without a colour adapter.
struct SchemeCase {
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // Passed to ChooseColourScheme: 2 in the cases with the colour attributes, 1 in the monochrome
    // case.
    int display;
    // Independent of the scheme: it decides whether the desktop is shaded or blank.
    bool colourDisplay;
    std::map<char, std::uint8_t> attrs;  // D desktop, M message line, W window, A active, F field
};

// SetUp of the base class still runs first, with the default colour scheme, so each test here
// calls Start with its own parameter before drawing.
class MainScreenSchemeTest : public MainScreenTest,
                             public ::testing::WithParamInterface<SchemeCase> {};

// Builds the expected screen in two arrays, text for the characters and attrs for one letter per
// cell, then translates the letters through the scheme's map. Both have 26 entries so that the
// index is the row number and entry 0 stays unused.
TEST_P(MainScreenSchemeTest, DrawMainScreenCellByCell) {
    const SchemeCase& c = GetParam();
    Start(c.display, c.colourDisplay);
    velt::AddressRecord ada;
    ada.Name = "Ada Lovelace";
    ada.Telephone = "01632 960001";
    ada.RefCode = 7;
    velt::AddressRecord bob;
    bob.Name = "Bob";
    bob.RefCode = 1234;
    bob.Tagged = 1;
    AddRecord(session.book, ada);
    AddRecord(session.book, bob);

    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);

    char bg = c.colourDisplay ? Shade : ' ';
    std::vector<std::string> text(26), attrs(26);
    // The counts and free memory take 37 columns and three blanks follow. The date has 25 columns
    // from 41 to 65, here 20 characters and five blanks, and after two more blanks the time fills
    // 68 to 80.
    text[1] = "Records :   2 Tagged :   1  400K Free" + Blanks(3) + "Sunday March 3, 1991" +
              Blanks(5) + Blanks(2) + " 2:05:09 p.m.";
    attrs[1] = std::string(80, 'M');
    text[2] = std::string(80, bg);
    attrs[2] = std::string(80, 'D');
    // Two desktop cells, 75 of header and three desktop cells make 80. "Telephone" starts at the
    // 45th character of the header, the same place as the number in the record lines below.
    text[3] = std::string(2, bg) + "  Name" + Blanks(38) + "Telephone" + Blanks(11) + Blanks(6) +
              "  Ref" + std::string(3, bg);
    attrs[3] = "DD" + std::string(75, 'M') + "DDD";
    std::vector<std::string> area(18, Blanks(75));
    // A line is 2 for the mark, 40 for the name, 2 blank, 20 for the telephone, 6 blank and 5 for
    // the right-aligned code: 75 in all. Bob has no telephone, so his 20 columns must come out
    // blank.
    area[0] = "  Ada Lovelace" + Blanks(28) + "  01632 960001" + Blanks(8) + Blanks(6) + "    7";
    area[1] = "* Bob" + Blanks(37) + "  " + Blanks(20) + Blanks(6) + " 1234";
    // Row 4 alone is in the active colour because the first record is the current one. The other
    // 17 rows have the field colour whether or not they show a record.
    for (int y = 4; y <= 21; ++y) {
        text[y] = bg + std::string(1, Block) + area[y - 4] + std::string(3, bg);
        attrs[y] = "DS" + std::string(75, y == 4 ? 'A' : 'F') + "DDD";
    }
    // The bottom edge of the shadow covers columns 2 to 75, so it starts one column left of the
    // area and ends two columns before the area's right edge.
    text[22] = bg + std::string(74, Block) + std::string(5, bg);
    attrs[22] = "D" + std::string(74, 'S') + "DDDDD";
    text[23] = std::string(80, bg);
    attrs[23] = std::string(80, 'D');
    text[24] = " F1 Help  F2 Menu F3 Add F4 Modify F5 Delete F6 Print F7 Tag  F8 UnTag  F9 Edit ";
    attrs[24] = std::string(80, 'W');
    // Column 80 of the last row is never written.
    text[25] = " Veltaro Address Book  Version " VELT_VERSION;
    // Pads the version line with blanks to the full width whatever the length of VELT_VERSION.
    text[25].resize(80, ' ');
    attrs[25] = std::string(79, 'M') + "x";

    std::map<char, std::uint8_t> letters = c.attrs;
    // The shadow and the unwritten last cell have the same attribute in every scheme, so they are
    // added here and not repeated in each case.
    letters['S'] = 8;
    letters['x'] = 0x07;
    for (int y = 1; y <= 25; ++y) {
        // Catches a miscounted expected row before it is compared, and ends the test there.
        ASSERT_EQ(text[y].size(), 80u) << "row " << y;
        EXPECT_EQ(fx.Row(y), text[y]) << "row " << y;
        for (int x = 1; x <= 80; ++x) {
            EXPECT_EQ(fx.At(x, y).attr, letters.at(attrs[y][x - 1]))
                << "column " << x << " row " << y;
        }
    }
    // Besides the cells, the draw must leave one open window, a hidden cursor, output limited to
    // the record area and the field colour as the current attribute.
    EXPECT_EQ(ui::OpenWindowCount(tk), 1);
    EXPECT_FALSE(ui::GetCursor(tk).visible);
    ui::Viewport v = ui::GetViewport(tk);
    EXPECT_EQ(v.x1, 3);
    EXPECT_EQ(v.y1, 4);
    EXPECT_EQ(v.x2, 77);
    EXPECT_EQ(v.y2, 21);
    EXPECT_EQ(tk.ConsoleAttribute, letters.at('F'));

    // The record area's window keeps the screen under it; closing it shows
    // the background there again, proving it was opened over the area.
    ui::CloseWindow(tk);
    // Column 2 held the shadow, so its return to the background shows that the window saves the
    // shadow's cells too. When the background is a blank this is the telling check, since row 10
    // of the area was blank already.
    EXPECT_EQ(fx.At(2, 10).ch, static_cast<std::uint8_t>(bg));
    EXPECT_EQ(fx.At(10, 10).ch, static_cast<std::uint8_t>(bg));
}

// Runs each TEST_P of the class three times. In an attribute the low four bits are the foreground
// and the bits above them the background, so 0x5F is colour 15 on colour 5.
INSTANTIATE_TEST_SUITE_P(
    Schemes, MainScreenSchemeTest,
    ::testing::Values(
        SchemeCase{
            "Colour", 2, true, {{'D', 0x30}, {'M', 0x3F}, {'W', 0x1F}, {'A', 0x5F}, {'F', 0x1F}}},
        SchemeCase{
            "Mono", 1, false, {{'D', 0x0F}, {'M', 0x70}, {'W', 0x0F}, {'A', 0x70}, {'F', 0x0F}}},
        // The colour scheme on a monochrome adapter: only the shading goes.
        SchemeCase{"ColourOnMonoAdapter",
                   2,
                   false,
                   {{'D', 0x30}, {'M', 0x3F}, {'W', 0x1F}, {'A', 0x5F}, {'F', 0x1F}}}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

// Only DrawStatus is called, so the rest of the screen is still blank. That lets the checks of
// columns 2 and 78 show that the header does not spill over its 75 columns.
TEST_P(MainScreenSchemeTest, ListHeadersOfEveryLayout) {
    const SchemeCase& c = GetParam();
    Start(c.display, c.colourDisplay);
    // Indexed by layout number, which starts at 1, hence the empty first entry.
    const std::string headers[] = {
        "",
        "  Name" + Blanks(38) + "Telephone" + Blanks(11) + Blanks(6) + "  Ref",
        "  Name" + Blanks(38) + "Birthdate" + Blanks(3) + "Wedding Anv" + Blanks(1) + Blanks(2) +
            "  Ref",
        "  Address Labels" + Blanks(59),
        "  Total Information." + Blanks(55),
    };
    for (int layout = 1; layout <= 4; ++layout) {
        velt::SetLayout(session.view, layout);
        velt::DrawStatus(tk, session.book, session.view, session.palette, fx.machine.memory);
        EXPECT_EQ(fx.Row(3, 3, 77), headers[layout]) << "layout " << layout;
        EXPECT_EQ(OffAttr(3, 3, 77, c.attrs.at('M')), 0) << "layout " << layout;
        EXPECT_EQ(fx.At(2, 3).ch, ' ') << "the header stays in columns 3 to 77";
        EXPECT_EQ(fx.At(78, 3).ch, ' ');
    }
}

// Draws row 1 for several counts, memory sizes and times, and compares all 80 columns at once.
TEST_F(MainScreenTest, StatusLineNumbersAndDate) {
    struct Case {
        int records, tagged;
        std::size_t freeBytes;
        platform::DateTime now;
        std::string expected;
    };
    // The fourth value is the weekday counted from Sunday as 0; the 3 in longDate shows as
    // Wednesday.
    platform::DateTime sunday{1991, 3, 3, 0, 14, 5, 9};
    // The longest weekday and month together pass 25 characters and are cut.
    platform::DateTime longDate{1992, 9, 30, 3, 9, 0, 0};
    const Case cases[] = {
        {0, 0, 400 * 1024, sunday,
         "Records :   0 Tagged :   0  400K Free   Sunday March 3, 1991        2:05:09 p.m."},
        // Numbers wider than three characters keep every digit.
        {1000, 999, 5 * 1024 * 1024, longDate,
         "Records : 1000 Tagged : 999  5120K Free Wednesday September 30, 1  9:00:00 a.m. "},
        // 12,287 bytes are 11K: the count is cut, not rounded.
        {12, 3, 12287, sunday,
         "Records :  12 Tagged :   3   11K Free   Sunday March 3, 1991        2:05:09 p.m."},
    };
    for (const Case& c : cases) {
        velt::ResetRecordTable(session.book);
        // i % 100 keeps the names at two digits even with 1000 records. The first c.tagged records
        // get the mark, so the expected tagged count follows directly from the case.
        for (int i = 1; i <= c.records; ++i) {
            velt::AddressRecord r = Person(i % 100);
            r.Tagged = i <= c.tagged ? 1 : 0;
            AddRecord(session.book, r);
        }
        fx.machine.memory.free = c.freeBytes;
        fx.machine.clock.now = c.now;
        // Covers the row with '#' in another colour first, so a cell that DrawStatus leaves out
        // shows up in the text or in the attribute check.
        ui::WriteAt(tk, 1, 1, 7, 0, std::string(80, '#'));
        velt::DrawStatus(tk, session.book, session.view, session.palette, fx.machine.memory);
        EXPECT_EQ(fx.Row(1), c.expected);
        EXPECT_EQ(OffAttr(1, 1, 80, 0x3F), 0);
    }
}

// With no records there is no current line, so row 4 must have the field colour 0x1F like the rest
// and not the active 0x5F.
TEST_F(MainScreenTest, EmptyTableShowsAnEmptyArea) {
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    EXPECT_EQ(fx.Row(1, 1, 26), "Records :   0 Tagged :   0");
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(fx.Row(y, 3, 77), Blanks(75)) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, 0x1F), 0) << y;
    }
}

// The lines of one record in every layout, with the current record in the
// active colour and the others in the field colour, in both schemes.
TEST_P(MainScreenSchemeTest, RecordLinesOfEveryLayout) {
    // Starts in layout 1 and moves on with NextLayout, so each picture is drawn over the one
    // before it and leftovers of the earlier layout would be noticed.
    const SchemeCase& c = GetParam();
    Start(c.display, c.colourDisplay);
    velt::AddressRecord full;
    full.Name = "Grace Hopper";
    full.Address = "1 Harbour Row";
    full.District = "Eastside";
    full.City = "Portsmouth";
    full.County = "Hampshire";
    full.PostCode = "PO1 1AA";
    full.Telephone = "023 9600 0000";
    // 33230 is the number of days from 1 January 1900 to 25 December 1990: 90 years of 365 days,
    // 22 leap days and 358 days. The 167 below is 31 + 29 + 31 + 30 + 31 + 15, counting February
    // with 29 days.
    full.Birthdate = 33230;  // 25/12/90
    full.WeddingAnv = 167;   // 15 June, no year
    full.RefCode = 42;
    // 80 characters, more than one line of layout 4 holds. The first 50 stay beside the caption
    // and the 30 b's go to the next row.
    full.Information = std::string(50, 'a') + std::string(30, 'b');
    full.Tagged = 1;
    velt::AddressRecord plain;
    plain.Name = std::string(40, 'N');  // a loaded name fills its column
    // The largest 16-bit value, five digits that fill the code column without padding.
    plain.RefCode = 65535;
    AddRecord(session.book, full);
    AddRecord(session.book, plain);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    std::uint8_t active = c.attrs.at('A'), field = c.attrs.at('F');

    // Layout 1.
    EXPECT_EQ(fx.Row(4, 3, 77),
              "* Grace Hopper" + Blanks(28) + "  023 9600 0000" + Blanks(7) + Blanks(6) + "   42");
    EXPECT_EQ(fx.Row(5, 3, 77), "  " + std::string(40, 'N') + Blanks(28) + "65535");
    EXPECT_EQ(OffAttr(4, 3, 77, active), 0);
    EXPECT_EQ(OffAttr(5, 3, 77, field), 0);

    // Layout 2: a full date, a date without a year, no date.
    velt::NextLayout(tk, session.book, session.view, session.palette, fx.machine.memory);
    // The date without a year keeps its second slash and leaves two blanks for the year, so the
    // columns after it do not move.
    EXPECT_EQ(fx.Row(4, 3, 77),
              "* Grace Hopper" + Blanks(28) + "  25/12/90    15/06/      " + Blanks(2) + "   42");
    EXPECT_EQ(fx.Row(5, 3, 77),
              "  " + std::string(40, 'N') + "  " + Blanks(24) + Blanks(2) + "65535");
    EXPECT_EQ(OffAttr(4, 3, 77, active), 0);
    EXPECT_EQ(OffAttr(5, 3, 77, field), 0);

    // Layout 3: seven lines of a label, the last two rows of its nine untouched.
    velt::NextLayout(tk, session.book, session.view, session.palette, fx.machine.memory);
    // The nine rows the first record takes in this layout, from row 4 to row 12.
    const std::string label[] = {
        "* Grace Hopper" + Blanks(61),
        Blanks(75),
        "  1 Harbour Row" + Blanks(60),
        "  Eastside" + Blanks(65),
        "  Portsmouth" + Blanks(63),
        "  Hampshire" + Blanks(64),
        "  PO1 1AA" + Blanks(66),
        Blanks(75),
        Blanks(75),
    };
    // The first seven rows have the active colour. The other two were not drawn for the record and
    // still have the field colour of the cleared area.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(fx.Row(4 + i, 3, 77), label[i]) << "line " << i + 1;
        EXPECT_EQ(OffAttr(4 + i, 3, 77, i < 7 ? active : field), 0) << "line " << i + 1;
    }
    // The second label begins nine rows below the first: 4 + 9 = 13.
    EXPECT_EQ(fx.Row(13, 3, 77), "  " + std::string(40, 'N') + Blanks(33));
    EXPECT_EQ(OffAttr(13, 3, 77, field), 0);

    // Layout 4: the full record in the window colour.
    velt::NextLayout(tk, session.book, session.view, session.palette, fx.machine.memory);
    // Keyed by screen row. Captions take 19 characters, so values begin in column 22, and the tag
    // mark is in column 6. Some texts stop short of column 77 and only that much of the row is
    // compared.
    const std::map<int, std::string> rows = {
        {4, Blanks(75)},
        {5, "   * " + std::string(" Name       : ") + "Grace Hopper" + Blanks(30)},
        {6, "     " + std::string(" Address    : ") + "1 Harbour Row" + Blanks(29)},
        {7, "     " + std::string(" District   : ") + "Eastside" + Blanks(34)},
        {8, "     " + std::string(" City       : ") + "Portsmouth" + Blanks(32)},
        {9, "     " + std::string(" County     : ") + "Hampshire" + Blanks(33)},
        {10, "     " + std::string(" Postcode   : ") + "PO1 1AA" + Blanks(35)},
        {11, Blanks(61)},
        {12, "      Telephone  : 023 9600 0000"},
        {13, "      Birthdate  : 25/12/90"},
        {14, "      Wedding Anv: 15/06/  "},
        {15, "      Ref Code   :  42"},
        {16, "      Information: " + std::string(50, 'a')},
        {17, Blanks(19) + std::string(30, 'b') + Blanks(20)},
        {18, Blanks(75)},
        {21, Blanks(75)},
    };
    for (const auto& [row, expected] : rows) {
        // The area starts in column 3, so a text of n characters ends in column 2 + n: 75
        // characters reach 77, and 61 reach 63.
        EXPECT_EQ(fx.Row(row, 3, 2 + static_cast<int>(expected.size())), expected) << "row " << row;
        // Unlike the other layouts, the current record is not shown in the active colour here.
        EXPECT_EQ(OffAttr(row, 3, 77, c.attrs.at('W')), 0) << "row " << row;
    }
}

// The tagged record is added second, so it is on row 5 in the list layouts. The last step moves to
// the untagged first record and expects the mark in column 6 to be wiped.
TEST_F(MainScreenTest, TagMarkInEveryLayout) {
    velt::AddressRecord r = Person(1);
    r.Tagged = 1;
    AddRecord(session.book, Person(2));
    AddRecord(session.book, r);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    EXPECT_EQ(fx.At(3, 4).ch, ' ');
    EXPECT_EQ(fx.At(3, 5).ch, '*');
    velt::NextLayout(tk, session.book, session.view, session.palette, fx.machine.memory);
    EXPECT_EQ(fx.At(3, 5).ch, '*');
    velt::NextRecord(tk, session.book, session.view, session.palette);
    velt::NextLayout(tk, session.book, session.view, session.palette,
                     fx.machine.memory);  // layout 3 puts the tagged, current record at the top
    EXPECT_EQ(fx.At(3, 4).ch, '*');
    velt::NextLayout(tk, session.book, session.view, session.palette, fx.machine.memory);
    EXPECT_EQ(fx.At(6, 5).ch, '*');
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(fx.At(6, 5).ch, ' ');
}

TEST_F(MainScreenTest, DownMovesTheHighlightByRedrawingTwoLines) {
    AddPeople(5);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // auto makes a copy of the cell array; a reference would follow the redraw and ChangedRows
    // would find no difference.
    auto before = fx.machine.machine.screen.cells;
    velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.book.CurrentIndex, 2);
    // One row loses the highlight and one gains it. The top record stays the same, so any third
    // changed row would mean more was redrawn than needed.
    EXPECT_EQ(ChangedRows(before), 2);
    EXPECT_EQ(OffAttr(4, 3, 77, 0x1F), 0);
    EXPECT_EQ(OffAttr(5, 3, 77, 0x5F), 0);
    EXPECT_EQ(NameOn(5), "Person 02");

    before = fx.machine.machine.screen.cells;
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_EQ(ChangedRows(before), 2);
    EXPECT_EQ(OffAttr(4, 3, 77, 0x5F), 0);
}

TEST_F(MainScreenTest, UpOnTheFirstAndDownOnTheLastChangeNothing) {
    for (int layout = 1; layout <= 4; ++layout) {
        velt::ResetRecordTable(session.book);
        AddPeople(3);
        velt::SetLayout(session.view, layout);
        // The pass before ended on the last record and may have left a later top, so it is put
        // back by hand before drawing.
        session.view.TopIndex = 1;
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
        auto before = fx.machine.machine.screen.cells;
        velt::PreviousRecord(tk, session.book, session.view, session.palette);
        EXPECT_EQ(session.book.CurrentIndex, 1) << layout;
        EXPECT_EQ(session.view.TopIndex, 1) << layout;
        EXPECT_EQ(ChangedRows(before), 0) << layout;

        velt::LastRecord(tk, session.book, session.view, session.palette);
        // The top record after LastRecord depends on the page size, so it is read here and not
        // written as a number for each layout.
        int top = session.view.TopIndex;
        before = fx.machine.machine.screen.cells;
        velt::NextRecord(tk, session.book, session.view, session.palette);
        EXPECT_EQ(session.book.CurrentIndex, 3) << layout;
        EXPECT_EQ(session.view.TopIndex, top) << layout;
        EXPECT_EQ(ChangedRows(before), 0) << layout;
        ui::CloseWindow(tk);
    }
}

TEST_F(MainScreenTest, EndAndPgUpWithThirtyRecords) {
    AddPeople(30);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    velt::LastRecord(tk, session.book, session.view, session.palette);
    // The last page is a full one: 30 - 18 + 1 = 13. Row y then shows record y + 9, from 13 on row
    // 4 to 30 on row 21.
    EXPECT_EQ(session.view.TopIndex, 13);
    EXPECT_EQ(session.book.CurrentIndex, 30);
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(NameOn(y), Person(y + 9).Name) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, y == 21 ? 0x5F : 0x1F), 0) << y;
    }
    velt::PreviousPage(tk, session.book, session.view, session.palette);
    // 13 - 18 is below 1, so the page starts at record 1, and the current record moves to the top
    // of the page with it.
    EXPECT_EQ(session.view.TopIndex, 1);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(NameOn(y), Person(y - 3).Name) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, y == 4 ? 0x5F : 0x1F), 0) << y;
    }
    // PgUp on the first page and Home from the first record change nothing.
    auto before = fx.machine.machine.screen.cells;
    velt::PreviousPage(tk, session.book, session.view, session.palette);
    velt::FirstRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(ChangedRows(before), 0);
}

TEST_F(MainScreenTest, PgDnNeedsARecordBeyondThePage) {
    // A page down happens only while TopIndex + PageSize is below the number of records. With 1000
    // records three presses give 19, 37 and 55. With five full records the top goes 2, 3, 4 and
    // stops, because 4 + 1 is not below 5.
    struct Case {
        int layout, records, presses, top;
    };
    const Case cases[] = {
        {1, 19, 1, 1},                                                 // 1 + 18 is not below 19
        {1, 20, 1, 19},                                                // shows records 19 and 20
        {1, 20, 2, 19}, {1, 5, 1, 1}, {1, 1000, 3, 55}, {4, 5, 5, 4},  // stops with record 4 shown
        {3, 5, 5, 3},
    };
    for (const Case& c : cases) {
        velt::ResetRecordTable(session.book);
        AddPeople(c.records);
        velt::SetLayout(session.view, c.layout);
        session.view.TopIndex = 1;
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
        for (int i = 0; i < c.presses; ++i)
            velt::NextPage(tk, session.book, session.view, session.palette);
        EXPECT_EQ(session.view.TopIndex, c.top) << c.layout << "/" << c.records << "/" << c.presses;
        // A page down also makes the new top record the current one.
        EXPECT_EQ(session.book.CurrentIndex, c.top)
            << c.layout << "/" << c.records << "/" << c.presses;
        ui::CloseWindow(tk);
    }
    // The last case's screen: 20 records in layout 1 after one PgDn.
    velt::ResetRecordTable(session.book);
    AddPeople(20);
    velt::SetLayout(session.view, 1);
    session.view.TopIndex = 1;
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    velt::NextPage(tk, session.book, session.view, session.palette);
    EXPECT_EQ(NameOn(4), "Person 19");
    EXPECT_EQ(NameOn(5), "Person 20");
    EXPECT_EQ(OffAttr(4, 3, 77, 0x5F), 0);
    // The last page holds two records, so the 16 rows left over from the full page must be
    // blanked.
    for (int y = 6; y <= 21; ++y) EXPECT_EQ(fx.Row(y, 3, 77), Blanks(75)) << y;
}

TEST_F(MainScreenTest, PgUpGoesBackAPageOrToTheTop) {
    struct Case {
        int layout, top, expectedTop;
    };
    const Case cases[] = {
        {1, 20, 2}, {1, 19, 1}, {1, 18, 1},  // a page that would begin at 0 begins at 1
        {3, 2, 1},  {3, 5, 3},  {4, 2, 1},  {1, 1, 1},
    };
    AddPeople(40);
    // The new top is the old one less the page size, but at least 1: in layout 1, 20 - 18 = 2, and
    // in layout 3, 5 - 2 = 3. Nothing has been drawn beforehand, so only the two indexes are
    // checked.
    for (const Case& c : cases) {
        velt::SetLayout(session.view, c.layout);
        session.view.TopIndex = c.top;
        session.book.CurrentIndex = c.top;
        velt::PreviousPage(tk, session.book, session.view, session.palette);
        EXPECT_EQ(session.view.TopIndex, c.expectedTop) << c.layout << "/" << c.top;
        EXPECT_EQ(session.book.CurrentIndex, c.expectedTop) << c.layout << "/" << c.top;
    }
}

TEST_F(MainScreenTest, FullRecordLayoutWithFiveRecords) {
    AddPeople(5);
    velt::SetLayout(session.view, 4);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // Three of the five presses move the page and the last two do nothing. Record 5 can then be
    // reached with NextRecord or LastRecord but not with NextPage.
    for (int i = 0; i < 5; ++i) velt::NextPage(tk, session.book, session.view, session.palette);
    EXPECT_EQ(fx.Row(5, 8, 35), " Name       : Person 04     ");
    velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.book.CurrentIndex, 5);
    // A page holds one record in this layout, so each move to another record also moves the top.
    EXPECT_EQ(session.view.TopIndex, 5);
    EXPECT_EQ(fx.Row(5, 8, 35), " Name       : Person 05     ");
    EXPECT_EQ(fx.Row(12, 8, 30), " Telephone  : 555-05   ");
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 4);
    EXPECT_EQ(fx.Row(5, 8, 35), " Name       : Person 04     ");
    velt::LastRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 5);
    velt::PreviousPage(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 4);
    velt::FirstRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(fx.Row(5, 8, 35), " Name       : Person 01     ");
}

TEST_F(MainScreenTest, LayoutChangesKeepTheCurrentRecordOnScreen) {
    AddPeople(10);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    for (int i = 0; i < 4; ++i)
        velt::NextRecord(tk, session.book, session.view, session.palette);  // current 5, top 1
    // NextLayout and PreviousLayout share this signature, so the table can hold the function to
    // call next to the state expected after it.
    struct Step {
        void (*key)(ui::Toolkit&, velt::AddressBook&, velt::MainView&, const velt::Palette&,
                    const platform::Memory&);
        int layout, top;
        std::string header;
    };
    const Step steps[] = {
        {velt::NextLayout, 2, 1, "  Name"},
        {velt::NextLayout, 3, 5, "  Address Labels"},  // the current record goes to the top
        {velt::NextLayout, 4, 5, "  Total Information."},
        {velt::NextLayout, 4, 5, "  Total Information."},  // no layout after the fourth
        {velt::PreviousLayout, 3, 5, "  Address Labels"},  // and it stays there
        {velt::PreviousLayout, 2, 5, "  Name"},
        {velt::PreviousLayout, 1, 5, "  Name"},
        {velt::PreviousLayout, 1, 5, "  Name"},
    };
    for (const Step& s : steps) {
        s.key(tk, session.book, session.view, session.palette, fx.machine.memory);
        EXPECT_EQ(session.view.Layout, s.layout);
        EXPECT_EQ(session.view.TopIndex, s.top) << "layout " << s.layout;
        EXPECT_EQ(session.book.CurrentIndex, 5);
        EXPECT_EQ(fx.Row(3, 3, 2 + static_cast<int>(s.header.size())), s.header);
        if (s.layout < 4) {
            // Finds the first row of record 5 from the top record. In layout 2 with top 1 it is 4
            // + 4 * 1 = 8; in layout 3 with top 5 it is 4.
            int row = 4 + (5 - s.top) * session.view.RowsPerRecord;
            EXPECT_EQ(NameOn(row), "Person 05") << "layout " << s.layout;
            EXPECT_EQ(OffAttr(row, 3, 77, 0x5F), 0) << "layout " << s.layout;
        } else {
            // Values in the full record start in column 22, where NameOn does not look, so the
            // name is read from there directly.
            EXPECT_EQ(fx.Row(5, 22, 30), "Person 05");
        }
    }
    EXPECT_EQ(session.view.RowsPerRecord, 1);
    EXPECT_EQ(session.view.PageSize, 18);
}

TEST_F(MainScreenTest, RowsAndPageSizeFollowTheLayout) {
    // The page size is the 18 rows of the area divided by the rows of one record: 18 / 9 = 2
    // labels, 18 / 18 = 1 full record.
    const int rows[] = {0, 1, 1, 9, 18}, pages[] = {0, 18, 18, 2, 1};
    for (int layout = 1; layout <= 4; ++layout) {
        velt::SetLayout(session.view, layout);
        EXPECT_EQ(session.view.RowsPerRecord, rows[layout]);
        EXPECT_EQ(session.view.PageSize, pages[layout]);
    }
    // A number outside 1 to 4 selects layout 1.
    velt::SetLayout(session.view, 7);
    EXPECT_EQ(session.view.Layout, 1);
    EXPECT_EQ(session.view.RowsPerRecord, 1);
}

TEST_F(MainScreenTest, ScrollingTheListByOneRecord) {
    AddPeople(20);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // 17 steps bring the highlight from record 1 to record 18 on the bottom row without scrolling.
    // The next step has to scroll by one.
    for (int i = 0; i < 17; ++i) velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 1);
    velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 2);
    EXPECT_EQ(session.book.CurrentIndex, 19);
    for (int y = 4; y <= 21; ++y) {
        // Row 4 now shows record 2 and row 21 record 19, hence y - 2.
        EXPECT_EQ(NameOn(y), Person(y - 2).Name) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, y == 21 ? 0x5F : 0x1F), 0) << y;
    }
    for (int i = 0; i < 17; ++i)
        velt::PreviousRecord(tk, session.book, session.view, session.palette);
    // The highlight has climbed from record 19 to record 2, the top row, and the page has not
    // moved. Only the step after that scrolls back.
    EXPECT_EQ(session.view.TopIndex, 2);
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 1);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    for (int y = 4; y <= 21; ++y) {
        EXPECT_EQ(NameOn(y), Person(y - 3).Name) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, y == 4 ? 0x5F : 0x1F), 0) << y;
    }
}

TEST_F(MainScreenTest, ScrollingLabelsKeepsTheColoursOfTheBlankedRows) {
    AddPeople(4);
    velt::SetLayout(session.view, 3);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // Two labels fit on a page, so record 2 is highlighted without scrolling.
    velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 1);
    // Row 21, the last row of the second label, is never drawn; whatever
    // colour it has travels into the rows that the scroll blanks.
    ui::WriteAttrAt(tk, 3, 21, 0x2A, std::string(75, 'z'));
    velt::NextRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 2);
    EXPECT_EQ(session.book.CurrentIndex, 3);
    EXPECT_EQ(NameOn(4), "Person 02");
    EXPECT_EQ(OffAttr(4, 3, 77, 0x1F), 0);
    // The scroll moves the picture up by the nine rows of a label, and record 3 is drawn in the
    // freed lower half that starts at row 13.
    EXPECT_EQ(NameOn(13), "Person 03");
    EXPECT_EQ(OffAttr(13, 3, 77, 0x5F), 0);
    // The label's eighth and ninth rows: blank, in the colour row 21 had.
    for (int y = 20; y <= 21; ++y) {
        EXPECT_EQ(fx.Row(y, 3, 77), Blanks(75)) << y;
        EXPECT_EQ(OffAttr(y, 3, 77, 0x2A), 0) << y;
    }
    // Rows 11 and 12 came up from rows 20 and 21 of the old picture.
    EXPECT_EQ(fx.Row(12, 3, 77), std::string(75, 'z'));

    // The first call only moves the highlight from the lower label to the upper one; the second
    // scrolls the page down to bring record 1 back.
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    velt::PreviousRecord(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 1);
    EXPECT_EQ(session.book.CurrentIndex, 1);
    EXPECT_EQ(NameOn(4), "Person 01");
    EXPECT_EQ(NameOn(13), "Person 02");
    EXPECT_EQ(OffAttr(4, 3, 77, 0x5F), 0);
    EXPECT_EQ(OffAttr(13, 3, 77, 0x1F), 0);
}

TEST_F(MainScreenTest, RedrawBringsARecordBelowThePageIntoView) {
    // As after adding a record behind the last one of a full page.
    AddPeople(19);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // Set directly, without NextRecord, so the page still starts at record 1 and ends at 18.
    // RedrawRecords has to move the top itself: 19 - 18 + 1 = 2.
    session.book.CurrentIndex = 19;
    velt::RedrawRecords(tk, session.book, session.view, session.palette);
    EXPECT_EQ(session.view.TopIndex, 2);
    EXPECT_EQ(NameOn(21), "Person 19");
    EXPECT_EQ(OffAttr(21, 3, 77, 0x5F), 0);
    EXPECT_EQ(OffAttr(20, 3, 77, 0x1F), 0);
}

}  // namespace
