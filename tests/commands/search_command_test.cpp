/*
 * Tests the search from choosing a field, through entering a value, to tagging the records that
 * match. The three steps share only the state in session.search: the chosen field decides which
 * prompt appears, the prompt stores a text, a date range or a number, and the search reads them
 * back. Some tests call a single step directly, others send keys through the real menus. Keys are
 * queued before the call because the prompts and menus read them while it runs.
 */
#include "commands/search_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_tree.h"
#include "app/program_state.h"
#include "model/colours.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "screens/main_screen.h"
#include "screens/menus.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"

using testing_support::HeadlessFixture;
namespace key = ui::key;

namespace {

// The filler that a prompt shows in field positions without text, repeated n times.
const std::string Pad(int n) {
    return std::string(n, static_cast<char>(250));
}
// The check mark that takes the last of the 13 positions in the text of the chosen field's pick.
constexpr char Mark = static_cast<char>(251);

class SearchCommandTest : public ::testing::Test {
  protected:
    // The menus are built before the despatcher is set. It passes each pick on to DespatchPick
    // with this session, and code and result go by reference so that the action can set what the
    // menu does next.
    SearchCommandTest() {
        velt::ResetToolkit(tk);
        velt::ChooseColourScheme(session.palette, 2);
        velt::SetToolkitColours(tk, false);
        velt::BuildMenus(tk, session.menus);
        ui::Assign_Despatcher(tk, [this](std::uint16_t& code, int& result) {
            velt::DespatchPick(session, code, result);
        });
    }
    // Runs before the members are destroyed, so the session is still there to empty its table.
    ~SearchCommandTest() override { velt::ResetRecordTable(session.book); }

    // Adds one record and renumbers at once, so the table is in order after each call. The tag is
    // set directly in the record.
    void Add(const std::string& name, const std::string& city, std::uint8_t tagged = 0) {
        velt::AddressRecord r = testing_support::Named(name);
        r.City = city;
        r.Tagged = tagged;
        testing_support::AddRecord(session.book, r);
        velt::RenumberPositions(session.book);
    }

    // What the screen showed, and the search field, each time a key was read.
    void Watch() {
        // Recording starts with this call, so index 0 is the first key read after it, whatever was
        // typed before.
        tk.KeyPressedHook = [this](ui::KeyCode&) {
            screens.push_back(fx.ScreenText());
            fields.push_back(session.search.SearchField);
        };
    }
    // A saved row is 81 characters long, 80 columns and a separator: row 10, column 10 is at 9 *
    // 81 + 9 = 738. A key that was never read makes at() throw instead of reading past the end.
    std::string RowSeen(std::size_t keyIndex, int y, int from = 1, int to = 80) const {
        return screens.at(keyIndex).substr((y - 1) * 81 + (from - 1), to - from + 1);
    }
    // Reads the text from the live menu, with picks counted from 1.
    std::string PickText(int n) { return ui::Menu_Pick(session.menus.SearchFieldMenu, n)->Text; }

    // The order of these members matters: the session is built on the machine in fx, and tk refers
    // into the session.
    HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
    std::vector<std::string> screens;
    std::vector<int> fields;
};

TEST_F(SearchCommandTest, FieldChoiceMovesTheCheckMark) {
    const char* texts[] = {"Name         ", "Address      ", "District     ", "City         ",
                           "County       ", "Post Code    ", "Telephone    ", "Birthdate    ",
                           "Wedding Anv  ", "Info         ", "Ref Code     "};
    Add("Smith", "London");  // the picks act only while records exist
    // Puts the mark on the field that is chosen at the start, before any pick has moved it.
    velt::RewriteSearchFieldPicks(tk, session.menus, session.search);
    for (int n = 1; n <= 11; ++n) {
        std::string expected = texts[n - 1];
        ASSERT_EQ(expected.size(), 13u);
        if (n == 1) expected.back() = Mark;
        EXPECT_EQ(PickText(n), expected) << n;
    }
    // Code 84 chooses field 11 and code 74 field 1. The result asks for the menu to be drawn
    // again, since two of its texts have changed.
    EXPECT_EQ(testing_support::ChoosePick(session, 84), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(session.search.SearchField, 11);
    EXPECT_EQ(PickText(11), "Ref Code    " + std::string(1, Mark));
    EXPECT_EQ(PickText(1), "Name         ");
    testing_support::ChoosePick(session, 74);
    EXPECT_EQ(session.search.SearchField, 1);
    // The old pick must get its blank back, or two fields would look chosen.
    EXPECT_EQ(PickText(11), "Ref Code     ");
}

TEST_F(SearchCommandTest, TextPromptStoresOnEnterAndKeepsOnEsc) {
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    const std::string rowBefore = fx.Row(10);
    session.search.SearchText = "old";
    Watch();
    // AltD clears the "old" that the prompt starts with, so after Escape the stored text proves
    // that the edit went nowhere.
    fx.Keys({key::AltD, 's', 'm', 'i', key::Escape});
    velt::EnterSearchValue(session);
    EXPECT_EQ(session.search.SearchText, "old");
    // The border, the 14 characters of the label, a field of 40 and the border fill columns 10 to
    // 65. The literal is split after \xBA because the E that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_EQ(RowSeen(0, 10, 10, 65),
              "\xBA"
              "Enter String :old" +
                  Pad(37) + "\xBA");
    EXPECT_EQ(RowSeen(0, 9, 10, 10), "\xC9");

    fx.Keys({key::AltD, 's', 'm', 'i', key::Enter});
    velt::EnterSearchValue(session);
    EXPECT_EQ(session.search.SearchText, "smi");

    // The window is gone, the cursor hidden again, the viewport the record area's.
    EXPECT_EQ(fx.Row(10), rowBefore);
    EXPECT_FALSE(ui::GetCursor(tk).visible);
    const ui::Viewport v = ui::GetViewport(tk);
    EXPECT_EQ(v.x1, velt::RecordAreaX1);
    EXPECT_EQ(v.y1, velt::RecordAreaY1);
    EXPECT_EQ(v.x2, velt::RecordAreaX2);
    EXPECT_EQ(v.y2, velt::RecordAreaY2);
}

// Accented letters typed in UTF-8 are kept in the search text as the code
// page has them, and find the records that hold them; upper-casing touches
// a-z only, so "ü" finds "ü" and not "u".
TEST_F(SearchCommandTest, AccentedLettersAreSearchedForAsTyped) {
    const struct {
        const char* typed;
        std::string kept;
    } cases[] = {
        {"Müller", "M\x81ller"},
        {"José Peña",
         "Jos\x82 Pe\xA4"
         "a"},
        {"Françoise", "Fran\x87oise"},
        {"Ærø", "\x92r"},  // no ø in the code page: refused
    };
    for (const auto& c : cases) {
        velt::ResetRecordTable(session.book);
        // The text stands in the middle of the name, so a match must not depend on where the name
        // starts.
        Add("Dr " + c.kept + " Jr", "");
        // The same names without accents, which must stay untagged.
        Add("Dr Muller Jose Francoise Aer", "");
        // Clears the text left by the case before.
        fx.Keys({key::AltD});
        fx.TypeUtf8(c.typed);
        fx.Keys({key::Enter});
        velt::EnterSearchValue(session);
        EXPECT_EQ(session.search.SearchText, c.kept) << c.typed;
        session.search.SearchField = 1;
        velt::DoSearch(session);
        EXPECT_EQ(session.book.RecordTable[1]->Tagged, 1) << c.typed;
        EXPECT_EQ(session.book.RecordTable[2]->Tagged, 0) << c.typed;
    }
}

TEST_F(SearchCommandTest, DateFormAsksForARange) {
    session.search.SearchField = 8;
    // Values other than zero, so that it would show if the form displayed them.
    session.search.DateFrom = 5;
    session.search.DateTo = 7;
    Watch();
    fx.Type("0103");
    fx.Key(key::Tab);
    fx.Type("3103");
    fx.Key(key::F10);
    velt::EnterSearchValue(session);
    // Without a year the date counts as a day within a year whose February has 29 days: 31 + 29 +
    // 1 = 61, and 31 March is 31 + 29 + 31 = 91.
    EXPECT_EQ(session.search.DateFrom, 61);  // 01/03/ without a year
    EXPECT_EQ(session.search.DateTo, 91);

    // The dates held before do not show: both start empty.
    EXPECT_EQ(RowSeen(0, 7, 25, 25), "\xC9");
    EXPECT_EQ(RowSeen(0, 15, 65, 65), "\xBC");
    EXPECT_EQ(RowSeen(0, 8, 30, 45), "Enter Date Range");
    // The fields start on the blank that ends each label.
    const std::string empty = Pad(2) + "/" + Pad(2) + "/" + Pad(2);
    EXPECT_EQ(RowSeen(0, 10, 30, 49), "From  Date :" + empty);
    EXPECT_EQ(RowSeen(0, 11, 30, 49), "To    Date :" + empty);
    EXPECT_EQ(RowSeen(0, 13, 30, 53), "Enter only From date for");
    EXPECT_EQ(RowSeen(0, 14, 30, 46), "exact date match.");
    EXPECT_EQ(fx.Row(10, 30, 49), std::string(20, ' '));  // closed again
}

TEST_F(SearchCommandTest, DateFormLeftWithEscKeepsWhatWasHandedOver) {
    session.search.SearchField = 9;
    session.search.DateFrom = 5;
    session.search.DateTo = 7;
    // Escape as the first key still leaves both dates at 0: the old 5 and 7 are dropped as soon as
    // the form is used.
    fx.Key(key::Escape);
    velt::EnterSearchValue(session);
    EXPECT_EQ(session.search.DateFrom, 0);
    EXPECT_EQ(session.search.DateTo, 0);

    fx.Type("2512");
    fx.Key(key::Tab);
    fx.Type("31");
    fx.Key(key::Escape);
    velt::EnterSearchValue(session);
    EXPECT_EQ(session.search.DateFrom, 360);  // left with Tab: handed over
    EXPECT_EQ(session.search.DateTo, 0);      // abandoned while typing
}

// The number for Ref Code is kept in DateFrom, the same member the date form fills, so a value
// from one shows up in the other.
TEST_F(SearchCommandTest, ReferencePromptStartsFromTheFromDate) {
    session.search.SearchField = 8;
    fx.Type("251290");
    fx.Key(key::F10);
    velt::EnterSearchValue(session);
    ASSERT_EQ(session.search.DateFrom, 33230);

    session.search.SearchField = 11;
    Watch();
    fx.Key(key::Enter);
    velt::EnterSearchValue(session);
    // The field has four positions, so of 33230 only "3323" shows, and Enter stores just that.
    EXPECT_EQ(RowSeen(0, 10, 30, 49),
              "\xBA"
              "Enter Number :3323\xBA");
    EXPECT_EQ(session.search.DateFrom, 3323);

    session.search.DateFrom = 0;  // empty, and an empty field keeps it
    fx.Key(key::Enter);
    velt::EnterSearchValue(session);
    // Index 1 is the second key since Watch. A stored 0 shows as an empty field, in columns 45 to
    // 48 behind the label.
    EXPECT_EQ(RowSeen(1, 10, 45, 48), Pad(4));
    EXPECT_EQ(session.search.DateFrom, 0);
}

TEST_F(SearchCommandTest, DoSearchTagsAndSoundsTheDoneTone) {
    Add("Smith", "Bath");
    Add("Jones", "Leeds", 1);
    session.search.SearchText = "";
    velt::DoSearch(session);
    // Jones was tagged beforehand, so a total of 2 means that Smith was added and Jones counted
    // once.
    EXPECT_EQ(session.book.TaggedCount, 2);
    ASSERT_EQ(fx.machine.speaker.sounds.size(), 1u);
    EXPECT_EQ(fx.machine.speaker.sounds[0].tones,
              (std::vector<platform::Tone>{{800, 150}, {600, 100}}));

    session.search.SearchText = "nobody";  // nothing found: the tone all the same
    velt::DoSearch(session);
    EXPECT_EQ(fx.machine.speaker.sounds.size(), 2u);
    // A search only adds tags: one that finds nothing leaves the earlier two in place.
    EXPECT_EQ(session.book.TaggedCount, 2);
}

TEST_F(SearchCommandTest, SearchFromTheMenusTagsAndRedrawsTheMainScreen) {
    Add("Smith", "London");
    Add("Jones", "Londonderry");
    Add("Brown", "Leeds");
    Add("Osmium", "Bath", 1);
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    Watch();
    // F opens the field menu, C picks City and Escape leaves that menu. S opens the text prompt,
    // and D further down runs the search.
    fx.Keys({'F', 'C', key::Escape, 'S'});
    fx.Type("lon");
    fx.Keys({key::Enter, 'D', key::Escape});
    velt::Repaint(tk, session.book, session.view, session.palette, fx.machine.memory,
                  velt::SearchCommand(session));

    EXPECT_EQ(session.search.SearchField, 4);
    EXPECT_EQ(session.search.SearchText, "lon");
    // "lon" finds London and Londonderry whatever the case of the letters, and Osmium keeps the
    // tag it had.
    EXPECT_EQ(session.book.TaggedCount, 3);
    EXPECT_TRUE(tk.MenuSettings.CloseBeforeAction);
    // The field menu stayed open with the mark on City.
    EXPECT_NE(screens.at(2).find("City        " + std::string(1, Mark)), std::string::npos);
    // The menus were still there while the search ran.
    EXPECT_NE(screens.at(9).find("Do Search"), std::string::npos);

    EXPECT_EQ(fx.Row(1, 1, 26), "Records :   4 Tagged :   3");
    // The records are on rows 4 to 7 in the order added, so the only row without a mark is 6, for
    // Brown.
    for (int y : {4, 5, 7}) EXPECT_EQ(fx.At(3, y).ch, '*') << y;
    EXPECT_EQ(fx.At(3, 6).ch, ' ');
    EXPECT_EQ(fx.Row(2).find("Search"), std::string::npos);  // the menus are gone
}

TEST_F(SearchCommandTest, CityAndCountyShareTheirHotLetter) {
    Add("Smith", "London");
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    Watch();
    // The last two Escapes leave the field menu and then the search menu. A pick shows in the list
    // below only at the key read after it.
    fx.Keys({'F', 'C', 'C', key::Down, 'C', key::Escape, key::Escape});
    velt::SearchCommand(session);
    // The field when each key was read: C finds City from Name, City again
    // from City itself, and County once the bar is on it.
    EXPECT_EQ(fields, (std::vector<int>{1, 1, 4, 4, 4, 5, 5}));
}

TEST_F(SearchCommandTest, NoMenuWithoutEnoughMemory) {
    Add("Smith", "London");
    fx.machine.memory.free = 1000;
    fx.Key(key::Enter);  // closes the memory message
    velt::SearchCommand(session);
    // The message took the only key. A menu opened after it would have had nothing left to read.
    EXPECT_TRUE(fx.machine.keyboard.events.empty());
    EXPECT_EQ(session.book.RecordTable[1]->Tagged, 0);
}

}  // namespace
