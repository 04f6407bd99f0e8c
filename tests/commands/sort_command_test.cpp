/*
 * Drives the sort command with scripted keys on a headless machine and checks the record order,
 * the stored sort keys, the marks in the two field menus, the sounds and the screen. A test loads
 * records into the session's book, queues the whole key sequence, then runs the command to its
 * end. The key hook copies the screen on the way, so a test can look back at the moments between
 * two keys. The option test goes round the keyboard and chooses picks by their codes. Sort keys
 * and menu texts live in the session and outlast a run, so some tests run the command twice and
 * compare.
 */
#include "commands/sort_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_tree.h"
#include "app/program_state.h"
#include "model/colours.h"
#include "model/record_table.h"
#include "screens/main_screen.h"
#include "screens/menus.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"

using testing_support::HeadlessFixture;
namespace key = ui::key;

namespace {

// The cast is needed because 251 does not fit a signed char. Menu texts and the strings built from
// screen cells hold plain char too, so comparisons agree whichever signedness the platform has.
constexpr char Mark = static_cast<char>(251);

// A birthdate of 0 is a record without a date. The tests use refCode as a serial number, which
// tells records apart when name and date are equal and so shows whether the sort moved them.
struct Entry {
    std::string name;
    ui::DateNumber birthdate = 0;
    std::uint16_t refCode = 0;
};

class SortCommandTest : public ::testing::Test {
  protected:
    // Without the two hooks a chosen pick would reach neither DespatchPick nor PickHelp. The
    // lambdas capture the fixture and are kept in the toolkit, which is itself part of the
    // fixture's session.
    void SetUp() override {
        testing_support::ResetToColourMenus(session);
        ui::Assign_Despatcher(tk, [this](std::uint16_t& code, int& result) {
            velt::DespatchPick(session, code, result);
        });
        ui::Assign_PickHook(tk,
                            [this](std::uint16_t& code) { velt::PickHelp(session.help, code); });
    }

    // Appends to the book without emptying it, so a test calls it once. Positions are renumbered
    // after the last record is in, and the main screen is drawn so that the command's menus open
    // over a real picture.
    void Load(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            velt::AddressRecord r = testing_support::Named(e.name);
            r.Birthdate = e.birthdate;
            r.RefCode = e.refCode;
            testing_support::AddRecord(session.book, r);
        }
        velt::RenumberPositions(session.book);
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    }

    // Name and reference code of each slot, in table order.
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        // Record slots count from 1 up to and including RecordCount. A slot becomes name, date
        // number and code, for example "Smith/33230/1".
        for (int i = 1; i <= session.book.RecordCount; ++i) {
            const velt::AddressRecord& r = *session.book.RecordTable[i];
            out.push_back(r.Name.str() + "/" + std::to_string(r.Birthdate) + "/" +
                          std::to_string(r.RefCode));
        }
        return out;
    }

    // Picks count from 1 and separators count as well: in Sort Field 1 the "-" is pick 5, so the
    // two orders are picks 6 and 7.
    std::string Text(ui::Menu& menu, int pick) { return ui::Menu_Pick(menu, pick)->Text; }

    // Runs the sort command with the keys; the screen at each key is kept.
    void Sort(std::initializer_list<ui::KeyCode> keys) {
        fx.Keys(keys);
        // A test may call Sort twice, and the indexes into shots must start again at 0. The hook
        // runs before its key takes effect, so shots[n] shows the screen after the first n keys.
        shots.clear();
        tk.KeyPressedHook = [this](ui::KeyCode&) {
            shots.push_back(fx.machine.machine.screen.cells);
        };
        // SortCommand is an argument of Repaint, so the whole dialogue has run and its result is
        // known before the repaint starts.
        velt::Repaint(tk, session.book, session.view, session.palette, fx.machine.memory,
                      velt::SortCommand(session));
        tk.KeyPressedHook = nullptr;
        // A key left over means the command ended earlier than the script assumes, and the later
        // checks would then be about another path through the menus.
        EXPECT_TRUE(fx.machine.keyboard.events.empty());
    }

    // The order of these members matters: session is built on the machine inside fx, and tk refers
    // into session. Destruction runs the other way round, so the machine outlives the session.
    HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
    std::vector<decltype(platform::Screen{}.cells)> shots;
};

// The keys that choose, from the opened Sort menu: Decending in Sort Field 1
// (five Downs from Name skip the separator), and the second field by its
// place among the field picks of Sort Field 2.
const std::initializer_list<ui::KeyCode> NameDescendingBirthdateAscending = {
    key::Enter, key::Down,  key::Down, key::Down, key::Down,  key::Down,   key::Enter, key::Escape,
    key::Down,  key::Enter, key::Down, key::Down, key::Enter, key::Escape, key::Down,  key::Enter};

TEST_F(SortCommandTest, NameDescendingWithBirthdateAscending) {
    // Three kinds of tie are in here: the same name with different dates, the same name with no
    // date, and records 5 and 6, which agree in both keys and can only be told apart by their
    // codes.
    Load({{"Smith", 33230, 1},
          {"Zebra", 0, 2},
          {"Smith", 0, 3},
          {"apple", 500, 4},
          {"Smith", 100, 5},
          {"Smith", 100, 6}});
    Sort(NameDescendingBirthdateAscending);
    // Lower case after upper case; among equal names the earlier dates first,
    // no date before a date without a year; equal pairs keep their order.
    EXPECT_EQ(Order(), (std::vector<std::string>{"apple/500/4", "Zebra/0/2", "Smith/0/3",
                                                 "Smith/100/5", "Smith/100/6", "Smith/33230/1"}));
    EXPECT_EQ(session.book.SortSpec,
              (velt::SortKeys{velt::SortField::Name, velt::SortOrder::Descending,
                              velt::SortField::Birthdate, velt::SortOrder::Ascending}));
    // back() on an empty list is undefined, so the test stops here if no sound was made.
    ASSERT_FALSE(fx.machine.speaker.sounds.empty());
    EXPECT_EQ(fx.machine.speaker.sounds.back().tones,
              (std::vector<platform::Tone>{{800, 150}, {600, 100}}));
    // Every box is gone and the record area shows the new order.
    EXPECT_EQ(fx.Row(4, 5, 9), "apple");
    EXPECT_EQ(fx.Row(5, 5, 9), "Zebra");
    EXPECT_EQ(fx.At(1, 1).ch, 'R');  // the status line, no longer a menu frame
}

TEST_F(SortCommandTest, EqualKeysKeepTheirOrderInBothDirections) {
    Load({{"Smith", 0, 1}, {"Jones", 0, 2}, {"Smith", 0, 3}, {"Smith", 0, 4}});
    Sort({key::End, key::Enter});  // straight away: Name ascending, no second key
    EXPECT_EQ(Order(),
              (std::vector<std::string>{"Jones/0/2", "Smith/0/1", "Smith/0/3", "Smith/0/4"}));
    // This run starts from the order the first one left. The five Downs go from pick 1 to 2, 3, 4,
    // 6 and 7, which is Decending. Descending must not be ascending read backwards: that would
    // give Smith 4, 3, 1 instead of 1, 3, 4.
    Sort({key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down, key::Enter,
          key::Escape, key::End, key::Enter});
    EXPECT_EQ(Order(),
              (std::vector<std::string>{"Smith/0/1", "Smith/0/3", "Smith/0/4", "Jones/0/2"}));
}

TEST_F(SortCommandTest, EscSortsNothingAndKeepsTheChosenKeys) {
    Load({{"b", 0, 1}, {"a", 0, 2}, {"c", 0, 3}});
    // The first Escape closes Sort Field 1, the second leaves the Sort menu without sorting.
    Sort({key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down, key::Enter,
          key::Escape, key::Escape});
    EXPECT_EQ(Order(), (std::vector<std::string>{"b/0/1", "a/0/2", "c/0/3"}));
    EXPECT_EQ(session.book.SortSpec.Order1, velt::SortOrder::Descending);
    EXPECT_TRUE(fx.machine.speaker.sounds.empty());
    // The setting belongs to the toolkit that all menus share, so a value left changed by the
    // command would carry over to the menus opened after it.
    EXPECT_TRUE(tk.MenuSettings.CloseBeforeAction);
}

TEST_F(SortCommandTest, ChoosingAnOptionMovesTheMarkAndKeepsTheMenusOpen) {
    Load({{"a", 0, 1}});
    // Open Sort Field 1 (17,2)-(34,12), choose Decending (pick 7, row 9),
    // then Reset (pick 9, row 11).
    Sort({key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down, key::Enter, key::F1,
          key::Down, key::Enter, key::F1, key::Escape, key::Escape});
    // One shot for each of the 13 keys. Shot 7 therefore follows the Enter on Decending, and shot
    // 10 the Enter on Reset.
    ASSERT_EQ(shots.size(), 13u);
    // Reads the 16 columns between the menu's side frames from a flat array of 80 cells a row.
    // Screen positions count from 1: row 3, column 18 is cell 2 * 80 + 17 = 177. Pick n stands on
    // row n + 2, as a blank, its 13 characters and two blanks.
    auto row = [&](int shot, int y) {
        std::string s;
        for (int x = 18; x <= 33; ++x)
            s += static_cast<char>(shots[static_cast<std::size_t>(shot)][(y - 1) * 80 + x - 1].ch);
        return s;
    };
    // Opening: Name and Accending marked.
    EXPECT_EQ(row(1, 3), std::string(" Name        ") + Mark + "  ");
    EXPECT_EQ(row(1, 8), std::string(" Accending   ") + Mark + "  ");
    EXPECT_EQ(row(1, 9), " Decending      ");
    // After Decending: the mark moved, the Sort menu is still under it.
    EXPECT_EQ(row(7, 8), " Accending      ");
    EXPECT_EQ(row(7, 9), std::string(" Decending   ") + Mark + "  ");
    EXPECT_EQ(row(7, 3), std::string(" Name        ") + Mark + "  ");
    EXPECT_EQ(shots[7][0].ch, 201);  // the Sort menu's corner at (1,1)
    // After Reset: back to Name and Accending.
    EXPECT_EQ(row(10, 8), std::string(" Accending   ") + Mark + "  ");
    EXPECT_EQ(row(10, 9), " Decending      ");
    EXPECT_EQ(session.book.SortSpec.Order1, velt::SortOrder::Ascending);
}

TEST_F(SortCommandTest, TheThreeSPicksSelectFromTheHighlight) {
    Load({{"b", 0, 1}, {"a", 0, 2}});
    // S on "Sort Field 1" opens it; after Down, S opens "Sort Field 2"; on
    // "Sort Database " S sorts.
    Sort({'S', key::F1, key::Escape, key::Down, 's', key::F1, key::Escape, key::End, 'S'});
    ASSERT_EQ(shots.size(), 9u);
    EXPECT_EQ(shots[1][1 * 80 + 16].ch, 201);  // Sort Field 1 at (17,2)
    EXPECT_EQ(shots[5][2 * 80 + 16].ch, 201);  // Sort Field 2 at (17,3)
    // An open Sort Field 1 would have its top edge in this cell, so the frame character 186 proves
    // that the second S did not open the first menu again.
    EXPECT_EQ(shots[5][1 * 80 + 17].ch, 186);  // row 2 holds only the Sort menu's frame
    EXPECT_EQ(Order(), (std::vector<std::string>{"a/0/2", "b/0/1"}));
}

TEST_F(SortCommandTest, MarksAndKeysResetOnTheNextOpening) {
    Load({{"a", 0, 1}});
    // Ref Code and Decending in field 1, Wedding Anv and Decending in field 2.
    Sort({key::Enter, key::Down,   key::Enter, key::Down,  key::Down,  key::Down,   key::Down,
          key::Enter, key::Escape, key::Down,  key::Enter, key::Down,  key::Down,   key::Down,
          key::Enter, key::Down,   key::Down,  key::Down,  key::Enter, key::Escape, key::Escape});
    EXPECT_EQ(session.book.SortSpec,
              (velt::SortKeys{velt::SortField::RefCode, velt::SortOrder::Descending,
                              velt::SortField::WeddingAnv, velt::SortOrder::Descending}));
    // The menus are closed by now, but the marks are part of the pick texts and can still be read
    // there.
    EXPECT_EQ(Text(session.menus.SortField1Menu, 2), std::string("Ref Code    ") + Mark);
    EXPECT_EQ(Text(session.menus.SortField2Menu, 8), std::string("Decending   ") + Mark);

    // Nothing is chosen in this run, so whatever differs afterwards was put back by the opening
    // itself.
    Sort({key::Escape});
    EXPECT_EQ(session.book.SortSpec,
              (velt::SortKeys{velt::SortField::Name, velt::SortOrder::Ascending,
                              velt::SortField::None, velt::SortOrder::Ascending}));
    const std::vector<std::string> field1 = {std::string("Name        ") + Mark,
                                             "Ref Code     ",
                                             "Birthdate    ",
                                             "Wedding Anv  ",
                                             "-",
                                             std::string("Accending   ") + Mark,
                                             "Decending    ",
                                             "-",
                                             "Reset        "};
    // None is an extra pick here, which moves the separator to 6 and the orders to 7 and 8, one
    // further down than in Sort Field 1.
    const std::vector<std::string> field2 = {"Name         ",
                                             "Ref Code     ",
                                             "Birthdate    ",
                                             "Wedding Anv  ",
                                             std::string("None        ") + Mark,
                                             "-",
                                             std::string("Accending   ") + Mark,
                                             "Decending    ",
                                             "-",
                                             "Reset        "};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(Text(session.menus.SortField1Menu, i), field1[static_cast<std::size_t>(i - 1)])
            << i;
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(Text(session.menus.SortField2Menu, i), field2[static_cast<std::size_t>(i - 1)])
            << i;
}

TEST_F(SortCommandTest, EachOptionSetsItsKeyAndMarksItsPick) {
    struct Case {
        std::uint16_t code;
        velt::SortKeys keys;                                 // starting from the reset keys
        int field1Mark, order1Mark, field2Mark, order2Mark;  // marked picks
    };
    using F = velt::SortField;
    using O = velt::SortOrder;
    const O A = O::Ascending, D = O::Descending;
    // Codes 50 to 55 belong to Sort Field 1 and 60 to 65 to Sort Field 2, whose None has code 67,
    // outside the run. Codes 50, 54, 64 and 67 choose what the reset already set, so they show
    // that choosing a marked option again changes nothing.
    const std::vector<Case> cases = {
        {50, {F::Name, A, F::None, A}, 1, 6, 5, 7},
        {51, {F::RefCode, A, F::None, A}, 2, 6, 5, 7},
        {52, {F::Birthdate, A, F::None, A}, 3, 6, 5, 7},
        {53, {F::WeddingAnv, A, F::None, A}, 4, 6, 5, 7},
        {54, {F::Name, A, F::None, A}, 1, 6, 5, 7},
        {55, {F::Name, D, F::None, A}, 1, 7, 5, 7},
        {60, {F::Name, A, F::Name, A}, 1, 6, 1, 7},
        {61, {F::Name, A, F::RefCode, A}, 1, 6, 2, 7},
        {62, {F::Name, A, F::Birthdate, A}, 1, 6, 3, 7},
        {63, {F::Name, A, F::WeddingAnv, A}, 1, 6, 4, 7},
        {67, {F::Name, A, F::None, A}, 1, 6, 5, 7},
        {64, {F::Name, A, F::None, A}, 1, 6, 5, 7},
        {65, {F::Name, A, F::None, D}, 1, 6, 5, 8},
    };
    // Returns the marked pick between first and last, or 0 if none is marked. The ranges passed in
    // leave out the separators, whose text "-" would fail the length check.
    auto marked = [&](ui::Menu& menu, int first, int last) {
        int found = 0;
        for (int i = first; i <= last; ++i) {
            std::string t = Text(menu, i);
            EXPECT_EQ(t.size(), 13u);
            if (t.back() == Mark) {
                EXPECT_EQ(found, 0) << "two marks";
                found = i;
            }
        }
        return found;
    };
    Load({{"a", 0, 1}});  // the picks act only while records exist
    for (const Case& c : cases) {
        // ResetSortKeys is given only the keys, so the reset picks 56 and 66 follow to bring the
        // marks in both menus back as well. Without them a mark from the previous case would stay.
        velt::ResetSortKeys(session.book.SortSpec);
        testing_support::ChoosePick(session, 56);
        testing_support::ChoosePick(session, 66);
        EXPECT_EQ(testing_support::ChoosePick(session, c.code), ui::MenuResult::RedrawMenu)
            << c.code;
        EXPECT_EQ(session.book.SortSpec, c.keys) << c.code;
        EXPECT_EQ(marked(session.menus.SortField1Menu, 1, 4), c.field1Mark) << c.code;
        EXPECT_EQ(marked(session.menus.SortField1Menu, 6, 7), c.order1Mark) << c.code;
        EXPECT_EQ(marked(session.menus.SortField2Menu, 1, 5), c.field2Mark) << c.code;
        EXPECT_EQ(marked(session.menus.SortField2Menu, 7, 8), c.order2Mark) << c.code;
    }
    // The two resets put back only their own menu's keys and marks.
    testing_support::ChoosePick(session, 53);
    testing_support::ChoosePick(session, 55);
    testing_support::ChoosePick(session, 62);
    testing_support::ChoosePick(session, 65);
    EXPECT_EQ(testing_support::ChoosePick(session, 56), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(session.book.SortSpec, (velt::SortKeys{F::Name, A, F::Birthdate, D}));
    EXPECT_EQ(marked(session.menus.SortField1Menu, 1, 4), 1);
    EXPECT_EQ(marked(session.menus.SortField1Menu, 6, 7), 6);
    EXPECT_EQ(marked(session.menus.SortField2Menu, 1, 5), 3);
    EXPECT_EQ(testing_support::ChoosePick(session, 66), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(session.book.SortSpec, (velt::SortKeys{F::Name, A, F::None, A}));
    EXPECT_EQ(marked(session.menus.SortField2Menu, 1, 5), 5);
    EXPECT_EQ(marked(session.menus.SortField2Menu, 7, 8), 7);
}

TEST_F(SortCommandTest, AFailedMemoryCheckOpensNoMenu) {
    Load({{"b", 0, 1}, {"a", 0, 2}});
    // Lowered after Load, so the main screen is already drawn when the command meets the shortage.
    fx.machine.memory.free = 100;
    Sort({key::Escape});  // closes the memory message
    EXPECT_EQ(session.book.SortSpec, velt::SortKeys{});
    // A single shot means a single key was asked for, the one that closes the message.
    ASSERT_EQ(shots.size(), 1u);
    std::string screen;
    for (const auto& c : shots[0]) screen += static_cast<char>(c.ch);
    EXPECT_NE(screen.find(" No Free Memory. Quitting Program. "), std::string::npos);
    EXPECT_EQ(screen.find(" Sort "), std::string::npos);
}

}  // namespace
