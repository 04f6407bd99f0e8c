/*
 * Drives the program's menus on a simulated 80-by-25 screen with a scripted keyboard and checks
 * where boxes open, which pick codes come out, which help page is set and what is left on the
 * screen. A fixture hooks into the menu engine: it copies the screen and the help page at each key
 * read, and notes each code given to the despatcher. Tests queue their keys first and then run a
 * menu or command until it returns, so a script has to hold enough keys to close what it opens.
 * Commands themselves run from a menu only when a test asks for forwarding; some tests call the
 * despatcher directly.
 */
#include "app/menu_tree.h"
#include "screens/menus.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/startup.h"
#include "commands/export_command.h"
#include "commands/search_command.h"
#include "commands/sort_command.h"
#include "model/colours.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"

using testing_support::HeadlessFixture;
namespace key = ui::key;
using Cells = decltype(platform::Screen{}.cells);

namespace {

// Shared stage for the menu tests. The hooks set in SetUp fill shots and contexts by key number:
// entry i shows the state after i keys have acted and before key i does, so entry 0 is the freshly
// opened menu. Tests index these lists by counting positions in their key script.
class MenuTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::ResetToColourMenus(session);
        // The lambdas capture this, so they read the fixture's flags at the time of the call; a
        // test may therefore set forward after SetUp has run.
        ui::Assign_Despatcher(tk, [this](std::uint16_t& code, int& result) {
            chosen.push_back(code);
            // Taken before the command can draw, so it shows whether the menu boxes were already
            // gone when the action began.
            duringAction = Snap();
            if (forward) {
                velt::DespatchPick(session, code, result);
            } else {
                // Answering for the command keeps the test to the menu engine alone: the code is
                // recorded, but no record, file or printer is touched.
                result = ui::MenuResult::Stay;
            }
        });
        // The pick hook sets the help page of the highlighted pick in session.help, and the key
        // hook below reads it back from there into contexts.
        ui::Assign_PickHook(tk,
                            [this](std::uint16_t& code) { velt::PickHelp(session.help, code); });
        // Screen and help page are stored before the key is acted on, which is what gives entry i
        // its meaning. Both lists grow together and keep equal indexes.
        tk.KeyPressedHook = [this](ui::KeyCode& k) {
            shots.push_back(Snap());
            contexts.push_back(session.help.HelpContext);
            if (onKey) onKey(k);
        };
    }

    void AddRecords(std::initializer_list<const char*> names) {
        for (const char* n : names)
            testing_support::AddRecord(session.book, testing_support::Named(n));
        // Renumbering comes once, after the whole list has been added, so that the positions fit
        // the finished table.
        velt::RenumberPositions(session.book);
    }

    // Returns the cells by value: a stored picture must not change when the program draws again.
    Cells Snap() const { return fx.machine.machine.screen.cells; }
    // Columns and rows count from 1 and both ends are included, as in the menu coordinates; the
    // cells lie row after row, 80 to a row. Row 2, column 19 is therefore cell (2 - 1) * 80 + 19 -
    // 1 = 98.
    static std::string RowOf(const Cells& c, int y, int from, int to) {
        std::string s;
        for (int x = from; x <= to; ++x) s += static_cast<char>(c[(y - 1) * 80 + x - 1].ch);
        return s;
    }
    // Turns each colour attribute into one letter, so that a row of colours can be compared as a
    // string and a failure shows the column. An attribute outside the four known ones becomes '?',
    // which no expected string contains. The high half of the byte is the background and the low
    // half the foreground: 0x1F is 15 on 1.
    static std::string AttrsOf(const Cells& c, int y, int from, int to) {
        std::string s;
        for (int x = from; x <= to; ++x) {
            switch (c[(y - 1) * 80 + x - 1].attr) {
                case 0x1F:
                    s += 'F';
                    break;  // frame, title, separator, hot letter
                case 0x17:
                    s += '7';
                    break;  // active pick
                case 0x10:
                    s += '0';
                    break;  // inactive pick
                case 0x3F:
                    s += 'B';
                    break;  // highlight bar
                default:
                    s += '?';
            }
        }
        return s;
    }
    // Clearing has to come before the keys are queued, since Clear also empties the keyboard. The
    // call returns when the menu ends, and the recorded lists then belong to this run alone.
    void Run(ui::Menu& menu, std::initializer_list<ui::KeyCode> keys) {
        Clear();
        fx.Keys(keys);
        ui::Run_Menu(tk, menu);
    }
    // Drops keys that an earlier run left unread, so they cannot leak into the next one. The flag
    // forward, the picture duringAction and the session keep their values.
    void Clear() {
        shots.clear();
        contexts.clear();
        chosen.clear();
        fx.machine.keyboard.events.clear();
    }

    // The order of these three members matters: session is built on the machine inside fx, and tk
    // refers to the toolkit inside session. Members are made in the order of declaration and
    // destroyed in reverse.
    HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
    std::vector<Cells> shots;
    std::vector<std::uint16_t> contexts;
    std::vector<std::uint16_t> chosen;
    Cells duringAction{};
    // False: picks are only recorded. True: they also go on to the real commands, which may read
    // keys from the same script.
    bool forward = false;
    std::function<void(ui::KeyCode&)> onKey;
};

// Puts the double vertical border, character 186, on both sides of a menu row.
std::string Frame(const std::string& inner) {
    return "\xBA" + inner + "\xBA";
}
// Repeats one character n times; serves for border lines as well as for the attribute letters of
// AttrsOf.
std::string Line(int n, char c) {
    return std::string(static_cast<std::size_t>(n), c);
}

// Compares the open main menu cell by cell, text and colours, and then checks that Escape restored
// the screen beneath it.
TEST_F(MenuTreeTest, MainMenuShowsEveryPickWithTheFirstHighlighted) {
    AddRecords({"Smith"});
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    Cells before = Snap();
    Run(session.menus.MainMenu, {key::Escape});
    EXPECT_EQ(Snap(), before);
    // The only key is Escape, so picture 0 was taken just before it closed the menu.
    const Cells& open = shots.at(0);

    // Twelve rows of 20 columns. The 11 characters of the title leave 7 of the 18 inner columns to
    // the border, 3 to the left and 4 to the right.
    const std::vector<std::string> text = {
        "\xC9\xCD\xCD\xCD Main Menu \xCD\xCD\xCD\xCD\xBB",
        Frame(" Edit             "),
        Frame(" Print            "),
        Frame(" sOrt             "),
        Frame(" Search           "),
        Frame(" eXport           "),
        Frame(" Backup database  "),
        Frame(Line(18, '\xC4')),
        Frame(" Configuration    "),
        Frame(Line(18, '\xC4')),
        Frame(" Quit             "),
        "\xC8" + Line(18, '\xCD') + "\xBC",
    };
    // Hot letters in 15 on 1 at their place; the highlight bar is a plain
    // band without marks.
    const std::string hot1 = "F7F" + Line(16, '7') + "F", hot2 = "F77F" + Line(15, '7') + "F";
    // One string per row. Row 2 is the highlighted first pick; hot2 stands at rows 4 and 6, where
    // the capital is the second letter of the word, and separators are coloured like the frame.
    const std::vector<std::string> attrs = {Line(20, 'F'), "F" + Line(18, 'B') + "F",
                                            hot1,          hot2,
                                            hot1,          hot2,
                                            hot1,          Line(20, 'F'),
                                            hot1,          Line(20, 'F'),
                                            hot1,          Line(20, 'F')};
    for (int y = 1; y <= 12; ++y) {
        EXPECT_EQ(RowOf(open, y, 1, 20), text[static_cast<std::size_t>(y - 1)]) << y;
        EXPECT_EQ(AttrsOf(open, y, 1, 20), attrs[static_cast<std::size_t>(y - 1)]) << y;
    }
    // The box ends at column 20 and row 12, so the row below it and the columns to its right must
    // still show the main screen.
    EXPECT_EQ(RowOf(open, 13, 1, 21), RowOf(before, 13, 1, 21));
    EXPECT_EQ(RowOf(open, 1, 21, 80), RowOf(before, 1, 21, 80));
}

// One menu box and the way to it: open starts a menu or command, path holds the keys that lead
// from there to the box, and the corners are 1-based and belong to the frame.
struct BoxCase {
    const char* name;
    std::function<void()> open;
    std::vector<ui::KeyCode> path;
    int x1, y1, x2, y2;
    const char* title;
};

// Reaches the same menus by different ways, because the place depends on the way: Edit opens at
// (19,2) from the main menu but at (1,1) when run by itself.
TEST_F(MenuTreeTest, EveryMenuOpensAtItsPlace) {
    AddRecords({"Smith", "Jones"});
    // Makes a callable that runs a menu later. It refers to the menu inside session rather than
    // holding a copy, so it sees the menus rebuilt for each case.
    auto run = [this](ui::Menu& m) { return [this, &m] { ui::Run_Menu(tk, m); }; };
    const std::vector<BoxCase> cases = {
        {"main", run(session.menus.MainMenu), {}, 1, 1, 20, 12, " Main Menu "},
        {"edit from main", run(session.menus.MainMenu), {key::Enter}, 19, 2, 36, 8, " Edit "},
        {"delete from edit",
         run(session.menus.MainMenu),
         {key::Enter, key::Down, key::Down, key::Enter},
         35,
         5,
         53,
         9,
         " Delete "},
        {"tag from edit",
         run(session.menus.MainMenu),
         {key::Enter, key::Down, key::Down, key::Down, key::Enter},
         35,
         6,
         53,
         9,
         " Tag "},
        {"un-tag from edit",
         run(session.menus.MainMenu),
         {key::Enter, key::Down, key::Down, key::Down, key::Down, key::Enter},
         35,
         7,
         53,
         10,
         " Un-Tag "},
        {"print from main",
         run(session.menus.MainMenu),
         {key::Down, key::Enter},
         19,
         3,
         37,
         7,
         " Print "},
        {"edit by its key", run(session.menus.EditMenu), {}, 1, 1, 18, 7, " Edit "},
        {"print by its key", run(session.menus.PrintMenu), {}, 1, 1, 19, 5, " Print "},
        {"delete by its key", run(session.menus.DeleteMenu), {}, 1, 1, 19, 5, " Delete "},
        {"sort", [this] { velt::SortCommand(session); }, {}, 1, 1, 18, 6, " Sort "},
        {"sort field 1",
         [this] { velt::SortCommand(session); },
         {key::Enter},
         17,
         2,
         34,
         12,
         " Sort Field 1 "},
        {"sort field 2",
         [this] { velt::SortCommand(session); },
         {key::Down, key::Enter},
         17,
         3,
         34,
         14,
         " Sort Field 2 "},
        {"search", [this] { velt::SearchCommand(session); }, {}, 1, 1, 17, 5, " Search "},
        {"search field",
         [this] { velt::SearchCommand(session); },
         {key::Enter},
         16,
         2,
         33,
         14,
         " Search Field "},
        {"export", [this] { velt::OpenExportMenu(session); }, {}, 1, 1, 17, 5, " Export "},
        {"export data",
         [this] { velt::OpenExportMenu(session); },
         {key::Enter},
         16,
         2,
         35,
         5,
         " Data "},
        {"file format",
         [this] { velt::OpenExportMenu(session); },
         {key::Down, key::Enter},
         16,
         3,
         34,
         7,
         " File Format "},
    };
    for (const BoxCase& c : cases) {
        // The paths count Down presses from the first pick, so each case starts from newly built
        // menus.
        velt::BuildMenus(tk, session.menus);
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
        Clear();
        for (ui::KeyCode k : c.path) fx.Key(k);
        // F1 is the key at whose reading the wanted picture is taken. Three Escapes suffice for
        // the deepest path, main to Edit to Delete; those left over after shorter paths are
        // dropped by the next Clear.
        fx.Keys({key::F1, key::Escape, key::Escape, key::Escape});
        c.open();
        // Guards the index below: a run that ended early would have too few pictures.
        ASSERT_GT(shots.size(), c.path.size()) << c.name;
        // The picture after the whole path has acted. For "delete from edit" the path has four
        // keys, so this is picture 4, taken once the second Enter has opened the box.
        const Cells& s = shots[c.path.size()];
        auto at = [&](int x, int y) { return s[(y - 1) * 80 + x - 1]; };
        // The frame, cell by cell: corners, sides and bottom, and the top
        // border around the title.
        EXPECT_EQ(at(c.x1, c.y1), (platform::Cell{201, 0x1F})) << c.name;
        EXPECT_EQ(at(c.x2, c.y1), (platform::Cell{187, 0x1F})) << c.name;
        EXPECT_EQ(at(c.x1, c.y2), (platform::Cell{200, 0x1F})) << c.name;
        EXPECT_EQ(at(c.x2, c.y2), (platform::Cell{188, 0x1F})) << c.name;
        for (int y = c.y1 + 1; y < c.y2; ++y) {
            EXPECT_EQ(at(c.x1, y).ch, 186) << c.name << " row " << y;
            EXPECT_EQ(at(c.x2, y).ch, 186) << c.name << " row " << y;
        }
        EXPECT_EQ(RowOf(s, c.y2, c.x1 + 1, c.x2 - 1), Line(c.x2 - c.x1 - 1, '\xCD')) << c.name;
        std::string top = RowOf(s, c.y1, c.x1 + 1, c.x2 - 1);
        // Cuts the border characters off both ends of the top row and leaves the title with its
        // surrounding spaces. A row of border alone gives npos, and the assertion then stops the
        // test before substr would throw.
        std::size_t from = top.find_first_not_of('\xCD'), to = top.find_last_not_of('\xCD');
        ASSERT_NE(from, std::string::npos) << c.name;
        EXPECT_EQ(top.substr(from, to - from + 1), c.title) << c.name;
        // The first active pick is highlighted: the band spans the inside.
        EXPECT_EQ(AttrsOf(s, c.y1 + 1, c.x1 + 1, c.x2 - 1), Line(c.x2 - c.x1 - 1, 'B')) << c.name;
    }
}

// The second script counts as F5 0, Down 1 and 2, F1 3, F4 4, F1 5, Escape 6, F1 7. The F1 keys
// mark moments to look at: 3 is Edit before the submenu, 5 is Delete open, 7 is Edit after the
// return.
TEST_F(MenuTreeTest, HotKeysInsideTheMenusAndEscBackToTheParent) {
    AddRecords({"Smith"});
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // F5 in the main menu opens the Edit menu; F5 there chooses Modify Record.
    Run(session.menus.MainMenu, {key::F5, key::F5});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{8}));
    EXPECT_EQ(RowOf(shots.at(1), 2, 19, 19), "\xC9");

    // F4 in the Edit menu opens the Delete menu; ESC brings the Edit menu
    // back exactly as it was, its highlight on "Delete Record ".
    Run(session.menus.MainMenu, {key::F5, key::Down, key::Down, key::F1, key::F4, key::F1,
                                 key::Escape, key::F1, key::Escape, key::Escape});
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(RowOf(shots.at(5), 5, 35, 35), "\xC9");
    EXPECT_EQ(contexts.at(5), 11);  // a Delete pick highlighted
    EXPECT_EQ(shots.at(7), shots.at(3));
    EXPECT_EQ(contexts.at(7), 9);
}

// Five Downs lead from the first pick to the sixth, "Post Code". The first 'c' wraps to the
// fourth, "City"; Down then highlights "County", and 'C' takes that pick itself, so the
// highlighted pick takes part in the match and upper and lower case count alike.
TEST_F(MenuTreeTest, CityAndCountyShareTheirHotLetter) {
    AddRecords({"Smith"});
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // The commands must really run here, since the check mark and SearchField are their work.
    forward = true;
    // From "Post Code" C wraps round to "City"; from "County" it takes County.
    fx.Keys({key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down, 'c', key::F1,
             key::Down, 'C', key::F1, key::Escape, key::Escape});
    velt::SearchCommand(session);
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{77, 78}));
    EXPECT_EQ(session.search.SearchField, 5);
    // Thirteen keys were queued, and one picture for each proves that choosing a field did not
    // close the menu early. Picture 7 follows the first 'c'.
    ASSERT_EQ(shots.size(), 13u);
    // The field menu (16,2)-(33,14) stays open with the mark on City.
    const std::string city = RowOf(shots[7], 6, 17, 32);
    EXPECT_EQ(city.substr(1, 4), "City");
    // The mark is character 251 at offset 13 of a text starting at column 17, which is column 30.
    // The cast is needed because a plain char may be negative.
    EXPECT_EQ(static_cast<unsigned char>(city[13]), 251) << city;
    EXPECT_TRUE(fx.machine.keyboard.events.empty());
}

// The two Enters open Edit and choose Add Record. The Escape is then read by the record editor and
// not by a menu, so the third picture shows the editor.
TEST_F(MenuTreeTest, CloseBeforeActionRemovesBothBoxesBeforeTheAction) {
    AddRecords({"Smith"});
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    forward = true;
    Cells before = Snap();
    Run(session.menus.MainMenu, {key::Enter, key::Enter, key::Escape});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{7}));
    EXPECT_EQ(duringAction, before);
    // The record editor ran with the screen free of menus: its title.
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_NE(RowOf(shots[2], 3, 1, 80).find(" New Record "), std::string::npos);
    // Leaving the editor with Escape adds nothing to the one record made at the start.
    EXPECT_EQ(session.book.RecordCount, 1);
}

TEST_F(MenuTreeTest, WithoutRecordsTheRecordPicksAreInactive) {
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    velt::DisableRecordPicks(tk, session.menus);
    // Key 0 skips to the backup pick, and keys 1 to 8 belong to inactive picks and do nothing. 'e'
    // opens Edit and Down wraps within it, which picture 11 shows; the next five keys are dead
    // again, and 'A' chooses code 7, the only one recorded.
    Run(session.menus.MainMenu, {key::Down, key::AltO, 'o', 'p', 'S', 'x', key::AltX, key::AltD,
                                 197, 'e', key::Down, 'm', 't', 'u', key::F5, key::F4, 'A'});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{7}));
    const Cells& open = shots.at(0);
    // Rows 3 to 6 are Print, Sort, Search and Export. An inactive pick loses its hot letter colour
    // too, so its whole inside is '0'.
    for (int y = 3; y <= 6; ++y) EXPECT_EQ(AttrsOf(open, y, 1, 20), "F" + Line(18, '0') + "F") << y;
    EXPECT_EQ(contexts.at(1), 6);  // Down went from "Edit" to "Backup database "
    // In the Edit menu Down wraps to "Add Record" past the four inactive picks.
    EXPECT_EQ(RowOf(shots.at(11), 2, 19, 19), "\xC9");
    EXPECT_EQ(AttrsOf(shots.at(11), 3, 20, 35), Line(16, 'B'));
    for (int y = 4; y <= 7; ++y) EXPECT_EQ(AttrsOf(shots.at(11), y, 20, 35), Line(16, '0')) << y;

    // Letters and Alt keys of Backup, Configuration and Quit: these work without records, each
    // giving exactly one code.
    for (ui::KeyCode k :
         {ui::KeyCode('b'), ui::KeyCode('C'), ui::KeyCode('q'), key::AltS, key::AltC, key::AltQ}) {
        Run(session.menus.MainMenu, {k});
        EXPECT_EQ(chosen.size(), 1u) << int(k);
    }

    // With records again every pick and hot key is back.
    velt::EnableRecordPicks(tk, session.menus);
    // Expected hot keys by pick number, from 1. A 0 stands for a pick without one, such as the
    // separators at 7 and 9, which also stay inactive below.
    const std::vector<ui::KeyCode> mainKeys = {key::F5,   197, key::AltO, key::AltD, key::AltX,
                                               key::AltS, 0,   key::AltC, 0,         key::AltQ};
    const std::vector<ui::KeyCode> editKeys = {key::F3, key::F5, key::F4, 0, 0};
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(ui::Menu_Pick(session.menus.MainMenu, i)->HotKey,
                  mainKeys[static_cast<std::size_t>(i - 1)])
            << i;
        EXPECT_EQ(ui::Menu_Pick(session.menus.MainMenu, i)->Active, i != 7 && i != 9) << i;
    }
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(ui::Menu_Pick(session.menus.EditMenu, i)->HotKey,
                  editKeys[static_cast<std::size_t>(i - 1)])
            << i;
        EXPECT_TRUE(ui::Menu_Pick(session.menus.EditMenu, i)->Active) << i;
    }
    Run(session.menus.MainMenu, {key::AltO});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{3}));
}

// Leaves out codes 4 to 7 (backup, configuration, quit and new record), which act on an empty book
// too. For the listed codes the screen, sort keys, search field and export choice must stay as
// they were.
TEST_F(MenuTreeTest, WithoutRecordsOnlyTheFourGeneralCodesAct) {
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    Cells before = Snap();
    std::vector<std::uint16_t> codes = {1,   2,   3,   8,   9,   10,  11,  12,  13,  14, 28, 29,
                                        30,  31,  32,  33,  34,  40,  41,  42,  70,  71, 72, 73,
                                        100, 101, 102, 103, 104, 105, 106, 107, 108, 0,  99, 999};
    for (std::uint16_t c = 50; c <= 56; ++c) codes.push_back(c);
    for (std::uint16_t c = 60; c <= 67; ++c) codes.push_back(c);
    for (std::uint16_t c = 74; c <= 84; ++c) codes.push_back(c);
    for (std::uint16_t code : codes) {
        // Starts at a value other than the expected one, so the test passes only if the despatcher
        // writes the result itself.
        int result = 77;
        std::uint16_t copy = code;
        velt::DespatchPick(session, copy, result);  // no keys: a command that waited would throw
        EXPECT_EQ(result, ui::MenuResult::Stay) << code;
    }
    EXPECT_EQ(Snap(), before);
    EXPECT_EQ(session.book.SortSpec, velt::SortKeys{});
    EXPECT_EQ(session.search.SearchField, 1);
    EXPECT_EQ(session.exportChoice.ExportScope, 1);
    EXPECT_EQ(session.exportChoice.ExportFormat, 1);
}

// Each code reaches its command: the command's first window, or what it
// changed. Three records, Adams tagged and current.
TEST_F(MenuTreeTest, EveryCodeReachesItsCommand) {
    // One despatched code with its script. The optional prepare changes the book after the common
    // reset, and the optional done looks at the effect afterwards; without them the window and the
    // result alone are checked.
    struct Case {
        std::uint16_t code;
        std::vector<ui::KeyCode> keys;
        const char* shown;  // on the screen at the command's first key; none: no key read
        int result;
        std::function<bool()> done;
        std::function<void()> prepare;
    };
    // Tags in slot order, slots counting from 1; the common start, with only Adams tagged, reads
    // "*..".
    auto tags = [this] {
        std::string t;
        for (int i = 1; i <= session.book.RecordCount; ++i)
            t += session.book.RecordTable[i]->Tagged ? '*' : '.';
        return t;
    };
    // Initials in slot order, which show both deletions and sorting: "AC" means that Brown is
    // gone.
    auto names = [this] {
        std::string t;
        for (int i = 1; i <= session.book.RecordCount; ++i)
            t += session.book.RecordTable[i]->Name[0];
        return t;
    };
    // The printer keeps the output of earlier cases, so the search begins where the present case
    // began. Otherwise code 14 would find the "Adams" that code 12 had printed.
    std::size_t printedBefore = 0;
    auto printed = [&](const char* name) {
        return fx.machine.printer.Bytes().find(name, printedBefore) != std::string::npos;
    };
    // Builds a prepare step that makes another slot current. The slot is captured by value because
    // the step runs long after this call has returned.
    auto current = [this](int slot) { return [this, slot] { session.book.CurrentIndex = slot; }; };
    // The tagged and the current record are told apart by moving the current one to slot 2: code
    // 29 removes the tagged Adams and leaves "BC", while code 30 removes the current Brown and
    // leaves "AC".
    const std::vector<Case> cases = {
        {3, {key::Escape}, " Sort ", 0, nullptr, nullptr},
        {4, {'N'}, " Backup Database ? [Y/N] ", 0, nullptr, nullptr},
        {5, {key::Escape}, " Configuration ", 0, nullptr, nullptr},
        {6,
         {'N'},
         " Quit Program Now? [Y/N] ",
         0,
         [this] { return !session.QuitRequested; },
         nullptr},
        {7,
         {key::Escape},
         " New Record ",
         0,
         [this] { return session.book.RecordCount == 3; },
         nullptr},
        {8, {key::Escape}, " Modify Record ", 0, nullptr, nullptr},
        {12,
         {'P'},
         " Dump to Printer of File ? [P/F] ",
         0,
         [&] { return printed("Adams") && printed("Brown") && printed("Clark"); },
         nullptr},
        {14, {}, nullptr, 0, [&] { return printed("Brown") && !printed("Adams"); }, current(2)},
        {28, {}, nullptr, 0, [this] { return session.book.RecordCount == 0; }, nullptr},
        {29, {}, nullptr, 0, [&] { return names() == "BC"; }, nullptr},
        {30, {}, nullptr, 0, [&] { return names() == "AC"; }, current(2)},
        {31, {}, nullptr, 0, [&] { return tags() == "***"; }, nullptr},
        {32, {}, nullptr, 0, [&] { return tags() == "**."; }, current(2)},
        {33, {}, nullptr, 0, [&] { return tags() == "..."; }, nullptr},
        {34,
         {},
         nullptr,
         0,
         [&] { return tags() == "*.."; },
         [this] {
             // TaggedCount has to agree with the tags, so a second tag set by hand also raises the
             // count to 2. Untagging the current Brown then leaves "*..".
             session.book.RecordTable[2]->Tagged = 1;
             session.book.TaggedCount = 2;
             session.book.CurrentIndex = 2;
         }},
        {42,
         {},
         nullptr,
         4,
         [&] { return names() == "ABC"; },
         [this] { std::swap(session.book.RecordTable[1], session.book.RecordTable[3]); }},
        {55,
         {},
         nullptr,
         2,
         [this] { return session.book.SortSpec.Order1 == velt::SortOrder::Descending; },
         nullptr},
        {67,
         {},
         nullptr,
         2,
         [this] { return session.book.SortSpec.Field2 == velt::SortField::None; },
         [this] { session.book.SortSpec.Field2 = velt::SortField::RefCode; }},
        {70, {key::Escape}, " Search ", 0, nullptr, nullptr},
        {72, {key::Escape}, "Enter String :", 0, nullptr, nullptr},
        {73,
         {},
         nullptr,
         0,
         [&] { return tags() == "**."; },
         [this] { session.search.SearchText = "Brown"; }},
        {78, {}, nullptr, 2, [this] { return session.search.SearchField == 5; }, nullptr},
        {100, {key::Escape}, " Export ", 0, nullptr, nullptr},
        {103, {key::Escape, key::Escape}, "Path & Filename :", 0, nullptr, nullptr},
        {105, {}, nullptr, 2, [this] { return session.exportChoice.ExportScope == 2; }, nullptr},
        {107, {}, nullptr, 2, [this] { return session.exportChoice.ExportFormat == 2; }, nullptr},
    };
    for (const Case& c : cases) {
        // Each case on a book, view, search, export choice and help page as a
        // start makes them.
        session.book = velt::AddressBook(&fx.machine.memory.Account());
        session.view = velt::MainView{};
        session.exportChoice = velt::ExportChoice{};
        session.search = velt::SearchChoice{};
        session.help.HelpContext = 1;
        velt::BuildMenus(tk, session.menus);
        AddRecords({"Adams", "Brown", "Clark"});
        // The tag and its count are set together, as the book keeps them separately.
        session.book.RecordTable[1]->Tagged = 1;
        session.book.TaggedCount = 1;
        velt::ResetSortKeys(session.book.SortSpec);
        session.QuitRequested = false;
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
        // Runs after the reset, which would otherwise undo what it sets.
        if (c.prepare) c.prepare();
        printedBefore = fx.machine.printer.Bytes().size();
        Clear();
        for (ui::KeyCode k : c.keys) fx.Key(k);
        int result = -1;
        std::uint16_t code = c.code;
        velt::DespatchPick(session, code, result);
        EXPECT_EQ(result, c.result) << c.code;
        if (c.shown) {
            ASSERT_FALSE(shots.empty()) << c.code;
            std::string screen;
            // The rows are joined with line ends, so a text cannot be found by accident across the
            // edge of two rows.
            for (int y = 1; y <= 25; ++y) screen += RowOf(shots[0], y, 1, 80) + "\n";
            EXPECT_NE(screen.find(c.shown), std::string::npos) << c.code << "\n" << screen;
        } else {
            // No picture means that the command finished without reading a key.
            EXPECT_TRUE(shots.empty()) << c.code;
        }
        if (c.done) {
            EXPECT_TRUE(c.done()) << c.code;
        }
        // Unread keys would mean that the command returned sooner than its script expects.
        EXPECT_TRUE(fx.machine.keyboard.events.empty()) << c.code;
    }
    // Codes of picks with submenus never reach the despatcher, and do nothing.
    Cells before = Snap();
    for (std::uint16_t code : {1, 2, 9, 10, 11, 40, 41, 71, 101, 102}) {
        int result = -1;
        std::uint16_t copy = code;
        velt::DespatchPick(session, copy, result);
        EXPECT_EQ(result, 0) << code;
    }
    EXPECT_EQ(Snap(), before);
    EXPECT_EQ(session.book.RecordCount, 3);
}

// Any key in any of the program's menus, mouse events and keys that no table
// names included: whatever the run did, it leaves the screen as it found it.
TEST_F(MenuTreeTest, AnyKeysInAnyMenuLeaveNoTrace) {
    AddRecords({"Smith"});
    velt::DrawMainScreen(tk, session.book, session.view, session.palette, fx.machine.memory);
    // The hook would copy the whole screen for each of the many keys, and this test compares only
    // the state before and after a run.
    tk.KeyPressedHook = nullptr;
    // The fixed seed gives the same menus and keys on each run, so a failure can be repeated with
    // its round number.
    std::mt19937 rng(1989);
    ui::Menu* menus[] = {&session.menus.MainMenu,        &session.menus.EditMenu,
                         &session.menus.PrintMenu,       &session.menus.DeleteMenu,
                         &session.menus.TagMenu,         &session.menus.UntagMenu,
                         &session.menus.SortMenu,        &session.menus.SortField1Menu,
                         &session.menus.SortField2Menu,  &session.menus.SearchMenu,
                         &session.menus.SearchFieldMenu, &session.menus.ExportMenu,
                         &session.menus.ExportDataMenu,  &session.menus.FileFormatMenu};
    for (int round = 0; round < 100; ++round) {
        ui::Menu& menu = *menus[rng() % std::size(menus)];
        tk.MenuSettings.CloseBeforeAction = rng() % 2 == 0;
        if (rng() % 2) {
            velt::DisableRecordPicks(tk, session.menus);
        } else {
            velt::EnableRecordPicks(tk, session.menus);
        }
        Cells before = Snap();
        Clear();
        for (int k = 0; k < 100; ++k) fx.Key(static_cast<ui::KeyCode>(rng() % 256));
        // Closes whatever the random keys left open: the deepest chain, main to Edit to one of its
        // submenus, has three boxes. Surplus keys are removed by the next Clear.
        for (int k = 0; k < 4; ++k) fx.Key(key::Escape);
        ui::Run_Menu(tk, menu);
        EXPECT_EQ(Snap(), before) << round << menu.Title;
    }
}

// Walks down each menu and compares the help page set at each highlighted pick. Separators are
// stepped over, so the ten rows of the main menu give eight pages.
TEST_F(MenuTreeTest, HelpFollowsTheHighlightedPick) {
    AddRecords({"a"});
    struct Walk {
        ui::Menu* menu;
        std::vector<std::uint16_t> pages;  // of each active pick in turn
    };
    const std::vector<Walk> walks = {
        {&session.menus.MainMenu, {1, 2, 3, 4, 5, 6, 7, 8}},
        {&session.menus.EditMenu, {9, 9, 9, 9, 9}},
        {&session.menus.PrintMenu, {10, 10, 10}},
        {&session.menus.DeleteMenu, {11, 11, 11}},
        {&session.menus.TagMenu, {12, 12}},
        {&session.menus.UntagMenu, {13, 13}},
        {&session.menus.SortMenu, {14, 15, 16}},
        {&session.menus.SortField1Menu, {17, 17, 17, 17, 18, 18, 19}},
        {&session.menus.SortField2Menu, {20, 20, 20, 20, 20, 21, 21, 22}},
        {&session.menus.SearchMenu, {23, 24, 25}},
        {&session.menus.SearchFieldMenu, {26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26}},
        {&session.menus.ExportMenu, {27, 28, 29}},
        {&session.menus.ExportDataMenu, {30, 30}},
        {&session.menus.FileFormatMenu, {31, 32, 33}},
    };
    for (const Walk& w : walks) {
        Clear();
        // Page 34 is in none of the lists, so the first entry is right only if opening the menu
        // set the page for its first pick.
        session.help.HelpContext = 34;
        // One Down fewer than there are pages, plus the Escape, makes exactly one key read per
        // page; eight pages need seven Downs.
        for (std::size_t i = 1; i < w.pages.size(); ++i) fx.Key(key::Down);
        fx.Key(key::Escape);
        ui::Run_Menu(tk, *w.menu);
        EXPECT_EQ(contexts, w.pages) << w.menu->Title;
    }
}

}  // namespace
