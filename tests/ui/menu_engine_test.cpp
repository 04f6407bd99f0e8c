/*
 * Runs whole menus on a headless machine and checks what they draw, which picks they highlight and
 * choose, and that closing them brings back the screen. A test builds its menus, queues keys and
 * calls Run_Menu, which returns when the menus are closed or a fatal error is raised. The
 * fixture's despatcher and pick hook record codes as the run goes on, and a KeyPressedHook takes
 * copies of the screen while boxes are open. Since a hook sees the screen before its key takes
 * effect, the picture that follows key n is the one taken at key n+1.
 */
#include "ui/menu_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "support/headless_program.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

using testing_support::HeadlessFixture;
namespace key = ui::key;

namespace {

using Cells = decltype(platform::Screen{}.cells);

// Shared ground for the menu tests: a patterned screen, a despatcher steered by nextResult and
// action, and lists of what was chosen, highlighted and paused.
class MenuEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come first: Init_Menus drops an assigned despatcher, so one assigned earlier
        // would be lost.
        ui::Init_Menus(tk);
        // Records the length of the pause before a fatal end instead of waiting it out. Init_Menus
        // leaves this function in place, which the fatal error test relies on when it calls
        // Init_Menus again.
        tk.Menu_FatalPause = [this](int ms) { pauses.push_back(ms); };
        // nextResult and action are read when a pick is chosen, not now, so a test may set them at
        // any time before the run. The code is recorded before the action, and an action that
        // writes to result overrides nextResult.
        ui::Assign_Despatcher(tk, [this](std::uint16_t& code, int& result) {
            chosen.push_back(code);
            result = nextResult;
            if (action) action(code, result);
        });
        ui::Assign_PickHook(tk, [this](std::uint16_t& code) { hooked.push_back(code); });
        // A background in which every cell differs from its neighbours, so a
        // cell restored to the wrong place shows.
        for (int y = 1; y <= 25; ++y) {
            std::string row;
            // Right-hand neighbours are 7 letters apart and lower ones 3: (1,1) is k, (2,1) is r,
            // (1,2) is n. The colour changes with the row as well. A box restored one cell off
            // therefore does not match.
            for (int x = 1; x <= 80; ++x) row += static_cast<char>('a' + (x * 7 + y * 3) % 26);
            ui::WriteAt(tk, 1, y, y % 8, 0, row);
        }
    }
    void TearDown() override { ui::Init_Menus(tk); }

    // A copy of all cells, so later drawing does not change it. Cell (x, y), counted from 1, is at
    // index (y - 1) * 80 + x - 1.
    Cells Snap() const { return fx.machine.machine.screen.cells; }
    std::uint8_t Attr(int x, int y) const { return fx.At(x, y).attr; }

    // The keys must include something that ends the run, an ESC or a choice whose result closes
    // the menus, as Run_Menu does not return before that.
    void RunWith(ui::Menu& menu, std::initializer_list<ui::KeyCode> keys) {
        fx.Keys(keys);
        ui::Run_Menu(tk, menu);
    }

    HeadlessFixture fx;
    ui::Toolkit& tk = fx.toolkit;
    std::vector<int> pauses;
    std::vector<std::uint16_t> chosen;
    std::vector<std::uint16_t> hooked;
    // Stay keeps the menu open after a choice, so by default a test still needs an ESC to finish.
    int nextResult = ui::MenuResult::Stay;
    std::function<void(std::uint16_t&, int&)> action;
};

void AddPicks(ui::Toolkit& tk, ui::Menu& m, std::initializer_list<const char*> texts,
              std::uint16_t firstCode = 1) {
    std::uint16_t code = firstCode;
    // Codes count up from firstCode in the order of the texts. The picks are active, with no hot
    // key and no submenu.
    for (const char* t : texts) ui::Add_Pick(tk, m, t, true, 0, code++, nullptr);
}

TEST_F(MenuEngineTest, BoxIsDrawnCellByCellAndClosesWithoutATrace) {
    ui::Menu m;
    ui::Define_Menu(m, " Fruit ", 0, 0);
    ui::Add_Pick(tk, m, "-", true, 0, 0, nullptr);
    ui::Add_Pick(tk, m, "Apple", false, 0, 1, nullptr);
    ui::Add_Pick(tk, m, "Banana", true, 0, 2, nullptr);
    ui::Add_Pick(tk, m, "cherry", true, 0, 3, nullptr);
    ui::Add_Pick(tk, m, "=", true, 0, 0, nullptr);  // made inactive however it is added
    Cells before = Snap();

    Cells open{};
    fx.Keys({key::Home, key::Escape});
    tk.KeyPressedHook = [&](ui::KeyCode& k) {
        // Home is handed out once the box is drawn and before it has any effect, so this is the
        // menu as it opened.
        if (k == key::Home) open = Snap();
    };
    ui::Run_Menu(tk, m);
    EXPECT_EQ(Snap(), before);
    // Puts the picture back on the screen so that Row and At can read it. The check for a trace
    // has to come before this line, since the screen is replaced here.
    fx.machine.machine.screen.cells = open;

    // Width 7 (the title), five picks: (1,1)-(11,7); the first active pick is
    // "Banana", highlighted between the two marks.
    EXPECT_EQ(fx.Row(1, 1, 11), "\xDA\xC4 Fruit \xC4\xBF");
    EXPECT_EQ(fx.Row(2, 1, 11), "\xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3");
    EXPECT_EQ(fx.Row(3, 1, 11), "\xB3 Apple   \xB3");
    // Split after \x10 because the B of "Banana" would be read as another hex digit.
    EXPECT_EQ(fx.Row(4, 1, 11),
              "\xB3\x10"
              "Banana \x11\xB3");
    EXPECT_EQ(fx.Row(5, 1, 11), "\xB3 cherry  \xB3");
    EXPECT_EQ(fx.Row(6, 1, 11), "\xB3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB3");
    EXPECT_EQ(fx.Row(7, 1, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");

    // An attribute is background times 16 plus foreground: 14 on 1 is 0x1E, and 15 on 4 is 0x4F.
    EXPECT_EQ(Attr(1, 1), 0x1E);  // frame 14 on 1
    EXPECT_EQ(Attr(5, 1), 0x1E);  // title
    EXPECT_EQ(Attr(5, 2), 0x1E);  // separator in BorderFg on PickBg
    EXPECT_EQ(Attr(3, 3), 0x10);  // inactive 0 on 1, no hot letter
    EXPECT_EQ(Attr(4, 3), 0x10);
    for (int x = 2; x <= 10; ++x) EXPECT_EQ(Attr(x, 4), 0x4F) << x;  // bar 15 on 4
    EXPECT_EQ(Attr(3, 5), 0x17);  // "cherry" has no capital: no hot letter
    EXPECT_EQ(Attr(2, 3), 0x10);
    // Nothing beyond the box was touched.
    EXPECT_EQ(fx.At(12, 1), before[11]);
    // Index 7 * 80 is the first cell of row 8, just under the box; index 11 above is column 12 of
    // row 1, just to its right.
    EXPECT_EQ(fx.At(1, 8), before[7 * 80]);
}

TEST_F(MenuEngineTest, HotLetterIsDrawnInItsOwnColourOnActivePicks) {
    ui::Menu m;
    ui::Define_Menu(m, "", 0, 0);
    // "first" takes the highlight, so "seCond" is drawn plain and its hot letter can show. The hot
    // letter is the first capital, not the first character.
    AddPicks(tk, m, {"first", "seCond"});
    Cells shown{};
    fx.Keys({key::Escape});
    tk.KeyPressedHook = [&](ui::KeyCode&) { shown = Snap(); };
    ui::Run_Menu(tk, m);
    fx.machine.machine.screen.cells = shown;
    // "seCond": C at position 3 is written at X1 + 1 + 3.
    EXPECT_EQ(fx.At(5, 3), (platform::Cell{'C', 0x1F}));
    EXPECT_EQ(fx.At(4, 3), (platform::Cell{'e', 0x17}));
    EXPECT_EQ(fx.Row(3, 2, 9), " seCond ");
}

TEST_F(MenuEngineTest, MovementKeysFollowTheirRules) {
    // Picks: 1 A, 2 separator, 3 B, 4 inactive, 5 C; all visible.
    struct Case {
        const char* name;
        std::vector<ui::KeyCode> keys;
        std::uint16_t expected;
    };
    // Codes equal the positions of the picks, so the expected value reads as a position. The keys
    // that may wrap do so here because all five picks are visible; Space and the mouse stop at the
    // ends in any case.
    const std::vector<Case> cases = {
        {"Down skips separator", {key::Down}, 3},
        {"Down skips inactive", {key::Down, key::Down}, 5},
        {"Down wraps to first", {key::Down, key::Down, key::Down}, 1},
        {"Space never wraps", {key::End, key::Space}, 5},
        {"mouse down never wraps", {key::End, key::MouseDown}, 5},
        {"mouse down moves", {key::MouseDown}, 3},
        {"Up wraps to last", {key::Up}, 5},
        {"mouse up never wraps", {key::MouseUp}, 1},
        {"mouse up moves", {key::End, key::MouseUp}, 3},
        {"End", {key::End}, 5},
        {"Home goes back", {key::End, key::Home}, 1},
        {"sideways and page keys do nothing",
         {key::Left, key::Right, key::PgUp, key::PgDn, key::MouseLeft, key::MouseRight, key::F1},
         1},
    };
    for (const Case& c : cases) {
        ui::Menu m;
        ui::Define_Menu(m, " M ", 0, 0);
        ui::Add_Pick(tk, m, "alpha", true, 0, 1, nullptr);
        ui::Add_Pick(tk, m, "-", true, 0, 0, nullptr);
        ui::Add_Pick(tk, m, "beta", true, 0, 3, nullptr);
        ui::Add_Pick(tk, m, "delta", false, 0, 4, nullptr);
        ui::Add_Pick(tk, m, "gamma", true, 0, 5, nullptr);
        // The cases share one fixture, so the codes of the previous run have to go first.
        hooked.clear();
        for (ui::KeyCode k : c.keys) fx.Key(k);
        fx.Key(key::Escape);
        ui::Run_Menu(tk, m);
        ASSERT_FALSE(hooked.empty()) << c.name;
        // The hook is not called for the ESC that closes the box, so the last code is the
        // highlight after the last key of the case.
        EXPECT_EQ(hooked.back(), c.expected) << c.name;
        EXPECT_TRUE(chosen.empty()) << c.name;
    }
}

TEST_F(MenuEngineTest, PickHookHearsTheHighlightOnOpeningAndAfterEveryKey) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    AddPicks(tk, m, {"one", "two"}, 10);
    // Left moves nothing, yet the hook is called with the unchanged 11: it follows the keys, not
    // the changes.
    RunWith(m, {key::Down, key::Left, key::Escape});
    // Once at opening, then after Down and Left; not after the ESC that closed the box.
    EXPECT_EQ(hooked, (std::vector<std::uint16_t>{10, 11, 11}));
}

TEST_F(MenuEngineTest, KeyHookMayChangeTheKey) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    AddPicks(tk, m, {"one", "two"}, 10);
    std::vector<std::uint16_t> codesSeen;
    // The hook gets the key by reference before the menu acts on it, so j works as Down. The code
    // passed along is that of the highlight before the key: 10 for j, then 11 for Enter and for
    // ESC, which is reported here too.
    ui::Assign_KeyHook(tk, [&](ui::KeyCode& k, std::uint16_t code) {
        codesSeen.push_back(code);
        if (k == 'j') k = key::Down;
    });
    RunWith(m, {'j', key::Enter, key::Escape});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{11}));
    EXPECT_EQ(codesSeen, (std::vector<std::uint16_t>{10, 11, 11}));
}

TEST_F(MenuEngineTest, HotLettersSearchFromTheHighlightDownAndWrap) {
    // Active picks 1, 3, 4 all have hot letter S; pick 5 has T.
    struct Case {
        std::vector<ui::KeyCode> keys;
        std::uint16_t expected;
    };
    // The search begins at the highlighted pick itself. After End and Up the highlight is on
    // "Soda", so S chooses 4; from "Tea" no S follows, so it goes on from the top and finds 1.
    const std::vector<Case> cases = {
        {{'S'}, 1},             // the highlighted one itself
        {{key::Down, 's'}, 3},  // either case
        {{key::End, key::Up, 'S'}, 4},
        {{key::End, 'S'}, 1},  // from "Tea" round to the top
        {{'t'}, 5},
        {{key::End, 't'}, 5},
    };
    for (const Case& c : cases) {
        ui::Menu m;
        ui::Define_Menu(m, " M ", 0, 0);
        ui::Add_Pick(tk, m, "Salt", true, 0, 1, nullptr);
        ui::Add_Pick(tk, m, "-", true, 0, 0, nullptr);
        ui::Add_Pick(tk, m, "Sugar", true, 0, 3, nullptr);
        ui::Add_Pick(tk, m, "Soda", true, 0, 4, nullptr);
        ui::Add_Pick(tk, m, "Tea", true, 0, 5, nullptr);
        chosen.clear();
        // The letter both moves and chooses, and this result ends the run, so no ESC is queued.
        nextResult = ui::MenuResult::CloseAll;
        for (ui::KeyCode k : c.keys) fx.Key(k);
        ui::Run_Menu(tk, m);
        EXPECT_EQ(chosen, (std::vector<std::uint16_t>{c.expected}));
    }
}

TEST_F(MenuEngineTest, LettersAndHotKeysIgnoreInactivePicksAndUnknownKeysDoNothing) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    ui::Add_Pick(tk, m, "Open", true, key::F5, 1, nullptr);
    ui::Add_Pick(tk, m, "Print", false, key::F6, 2, nullptr);
    ui::Add_Pick(tk, m, "pAste", true, key::Left, 3, nullptr);
    nextResult = ui::MenuResult::Stay;
    // P fits the inactive "Print" alone, as the hot letter of "pAste" is A, and F6 belongs to
    // "Print" too. F5 chooses 1. Left is the hot key of pick 3 and chooses it, although in a menu
    // without such a key it does nothing; the a chooses 3 again.
    RunWith(m, {'P', key::F6, 'Z', key::F9, 0xFF, key::F5, key::Left, 'a', key::Escape});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{1, 3, 3}));
}

TEST_F(MenuEngineTest, ScrollingMenuMovesItsWindowAndShowsMarks) {
    ui::Menu m;
    // A width of 0 takes the longest text, here the 6 characters of the title; with two marks and
    // two frame columns that makes 10. Three rows and the frame make 5.
    ui::Define_Menu(m, " Long ", 0, 3);
    AddPicks(tk, m, {"p1", "p2", "p3", "p4", "p5", "p6"});
    std::vector<Cells> shots;
    tk.KeyPressedHook = [&](ui::KeyCode&) { shots.push_back(Snap()); };
    // Box (1,1)-(10,5): width 6, three rows.
    RunWith(m, {key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, key::Up, key::Up,
                key::Up, key::Up, key::Up, key::Up, key::Escape});
    ASSERT_EQ(shots.size(), 13u);
    auto cell = [&](int shot, int x, int y) {
        // The right frame is on column 10, and that is where the scroll marks stand: 24 on the
        // first row when picks are hidden above, 25 on the last when some are hidden below.
        return shots[static_cast<std::size_t>(shot)][(y - 1) * 80 + x - 1];
    };
    auto row = [&](int shot, int y) {
        std::string s;
        for (int x = 2; x <= 9; ++x) s += static_cast<char>(cell(shot, x, y).ch);
        return s;
    };
    // Before the first key: p1-p3, only the down mark.
    EXPECT_EQ(row(0, 2), std::string("\x10p1    \x11"));
    EXPECT_EQ(cell(0, 10, 2).ch, 0xB3);
    EXPECT_EQ(cell(0, 10, 4), (platform::Cell{25, 0x1F}));
    // Three Downs: p4 at the bottom, p2-p4 shown, both marks.
    EXPECT_EQ(row(3, 2), " p2     ");
    EXPECT_EQ(row(3, 4), std::string("\x10p4    \x11"));
    EXPECT_EQ(cell(3, 10, 2), (platform::Cell{24, 0x1F}));
    EXPECT_EQ(cell(3, 10, 4), (platform::Cell{25, 0x1F}));
    // The sixth Down cannot wrap in a menu that does not show every pick.
    EXPECT_EQ(row(6, 2), " p4     ");
    EXPECT_EQ(row(6, 4), std::string("\x10p6    \x11"));
    EXPECT_EQ(cell(6, 10, 4), (platform::Cell{0xB3, 0x1E}));
    // Up at p4 (top of p4-p6) scrolls up one.
    EXPECT_EQ(row(9, 2), std::string("\x10p3    \x11"));
    EXPECT_EQ(row(12, 2), std::string("\x10p1    \x11"));
    EXPECT_EQ(row(12, 4), " p3     ");
    EXPECT_EQ(cell(12, 10, 2), (platform::Cell{0xB3, 0x1E}));
    EXPECT_EQ(m.Rows, 3);
}

// The marks at the edges of a scrolling menu's box, where the highlight
// opens: the first active pick lies below the rows shown, or one pick alone
// is hidden below them.
TEST_F(MenuEngineTest, ScrollMarksAtTheEdgesOfWhatIsShown) {
    const platform::Cell up{24, 0x1F}, down{25, 0x1F}, frame{0xB3, 0x1E};
    const struct {
        const char* what;
        int picks, firstActive;
        std::initializer_list<ui::KeyCode> keys;
        // Nine characters, three for each row: the left mark or a blank, then the two letters of
        // the text.
        const char* shown;  // the three rows' texts after the keys
        platform::Cell top, bottom;
    } cases[] = {
        {"the first four picks inactive", 6, 5, {}, " p3 p4\x10p5", up, down},
        {"and Home there", 6, 5, {key::Home}, " p3 p4\x10p5", up, down},
        {"and Up there", 6, 5, {key::Up}, " p3 p4\x10p5", up, down},
        {"one pick hidden below", 4, 1, {}, "\x10p1 p2 p3", frame, down},
        {"and the last pick reached", 4, 1, {key::End}, " p2 p3\x10p4", up, frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Menu m;
        ui::Define_Menu(m, " Long ", 0, 3);
        for (int i = 1; i <= c.picks; ++i) {
            // Picks before firstActive are inactive. With 5 as the first active one the menu has
            // to open scrolled to p3-p5, and Home or Up cannot bring the rows above into view.
            ui::Add_Pick(tk, m, "p" + std::to_string(i), i >= c.firstActive, 0,
                         static_cast<std::uint16_t>(i), nullptr);
        }
        std::vector<Cells> shots;
        tk.KeyPressedHook = [&](ui::KeyCode&) { shots.push_back(Snap()); };
        for (ui::KeyCode k : c.keys) fx.Key(k);
        fx.Key(key::Escape);
        ui::Run_Menu(tk, m);
        // The hook refers to shots, which ends with this round, so it must not outlive it.
        tk.KeyPressedHook = nullptr;
        // One picture per key plus the one for ESC. The last picture is then the state after all
        // keys of the case, and for a case without keys the menu as it opened.
        ASSERT_EQ(shots.size(), c.keys.size() + 1);
        const Cells& shot = shots.back();
        std::string shown;
        for (int y = 2; y <= 4; ++y) {
            for (int x = 2; x <= 4; ++x) shown += static_cast<char>(shot[(y - 1) * 80 + x - 1].ch);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shot[(2 - 1) * 80 + 10 - 1], c.top);
        EXPECT_EQ(shot[(4 - 1) * 80 + 10 - 1], c.bottom);
        EXPECT_TRUE(chosen.empty());
    }
}

TEST_F(MenuEngineTest, EndAndHomeScrollAndLetterJumpsScrollUp) {
    ui::Menu m;
    ui::Define_Menu(m, " Long ", 0, 3);
    AddPicks(tk, m, {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Quit"});
    std::vector<Cells> shots;
    tk.KeyPressedHook = [&](ui::KeyCode&) { shots.push_back(Snap()); };
    nextResult = ui::MenuResult::Stay;
    // Q and A choose as well as jump, and Stay leaves the menu open for the next key. Picture 3
    // follows Q and picture 4 follows A.
    RunWith(m, {key::End, key::Home, 'Q', 'A', key::Escape});
    auto text = [&](int shot, int y) {
        std::string s;
        for (int x = 3; x <= 6; ++x)
            s += static_cast<char>(shots[static_cast<std::size_t>(shot)][(y - 1) * 80 + x - 1].ch);
        return s;
    };
    // Four letters from each of the three rows, run together: "DeltEchoQuit" means that Delta,
    // Echo and Quit are in view.
    auto shown = [&](int shot) { return text(shot, 2) + text(shot, 3) + text(shot, 4); };
    EXPECT_EQ(shown(1), "DeltEchoQuit");
    EXPECT_EQ(shown(2), "AlphBravChar");
    EXPECT_EQ(shown(3), "DeltEchoQuit");
    EXPECT_EQ(shown(4), "AlphBravChar");
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{6, 1}));
}

TEST_F(MenuEngineTest, HighlightMoveRedrawsTwoPicksNotTheBox) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    AddPicks(tk, m, {"one", "two", "three", "four"});
    // Scribble over the frame and over two picks that the move does not
    // concern; a redraw of the box would wipe the marks out.
    ui::Assign_PickHook(tk, [&](std::uint16_t& code) {
        hooked.push_back(code);
        // The first call of the hook comes when the box is already drawn, so the marks lie on top
        // of it and survive until something redraws those cells.
        if (hooked.size() == 1) {
            ui::WriteAt(tk, 1, 6, 7, 0, "#");  // bottom-left corner
            ui::WriteAt(tk, 3, 4, 7, 0, "#");  // inside "three"
            ui::WriteAt(tk, 3, 5, 7, 0, "#");  // inside "four"
        }
    });
    Cells afterMove{};
    tk.KeyPressedHook = [&](ui::KeyCode& k) {
        if (k == key::Escape) afterMove = Snap();
    };
    RunWith(m, {key::Down, key::Escape});
    // Index 5 * 80 is (1,6), the corner; the next two are column 3 of rows 4 and 5. Pick n is on
    // row n + 1.
    EXPECT_EQ(afterMove[5 * 80 + 0].ch, '#');
    EXPECT_EQ(afterMove[3 * 80 + 2].ch, '#');
    EXPECT_EQ(afterMove[4 * 80 + 2].ch, '#');
    EXPECT_EQ(afterMove[1 * 80 + 2].ch, 'o');  // "one" redrawn plain
    EXPECT_EQ(afterMove[2 * 80 + 1].ch, 16);   // "two" now carries the bar
}

TEST_F(MenuEngineTest, HomeOnAMenuStartingWithASeparatorRedrawsWithoutMoving) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    ui::Add_Pick(tk, m, "-", true, 0, 0, nullptr);
    AddPicks(tk, m, {"one", "two"}, 5);
    ui::Assign_PickHook(tk, [&](std::uint16_t& code) {
        hooked.push_back(code);
        // Row 2 holds the separator, row 3 "one" and row 4 "two", so the mark covers the first
        // letter of "two".
        if (hooked.size() == 1) ui::WriteAt(tk, 3, 4, 7, 0, "#");  // over "two"
    });
    Cells afterHome{};
    tk.KeyPressedHook = [&](ui::KeyCode& k) {
        if (k == key::Escape) afterHome = Snap();
    };
    RunWith(m, {key::Home, key::Escape});
    // "one" is the first active pick and already highlighted, so the code stays 5, but Home still
    // reports it and draws the visible picks again.
    EXPECT_EQ(hooked, (std::vector<std::uint16_t>{5, 5}));
    EXPECT_EQ(afterHome[3 * 80 + 2].ch, 't');  // every visible pick redrawn
}

// A parent of ten picks at rows 1-12 whose picks open the child.
struct Tree {
    // The ten parent picks all point at this one child. The pointer leads into the object itself,
    // so a copied or moved Tree would still open the child of the old one.
    ui::Menu parent, child;
    explicit Tree(ui::Toolkit& tk, int childPicks = 2) {
        ui::Define_Menu(child, " Child ", 0, 0);
        for (int i = 1; i <= childPicks; ++i) {
            // Child codes start at 101 and parent codes at 1, so a recorded code tells which level
            // it came from.
            ui::Add_Pick(tk, child, "item " + std::to_string(i), true, 0,
                         static_cast<std::uint16_t>(100 + i), nullptr);
        }
        ui::Define_Menu(parent, " Parent ", 0, 0);
        for (int i = 1; i <= 10; ++i) {
            ui::Add_Pick(tk, parent, "pick " + std::to_string(i), true, 0,
                         static_cast<std::uint16_t>(i), &child);
        }
    }
};

// Columns and rows count from 1 and both corners belong to the box. The defaulted comparison lets
// a test check all four at once.
struct Corners {
    int x1, y1, x2, y2;
    bool operator==(const Corners&) const = default;
};

// The frame corners of the innermost box, found from the top-left corner
// character of the box style at the given row.
Corners FindBox(const HeadlessFixture& fx, int y1, std::uint8_t tl, std::uint8_t tr,
                std::uint8_t bl) {
    // A side that is not found stays 0, which no expected box contains, so a missing frame fails
    // the comparison.
    Corners c{0, y1, 0, 0};
    // Goes from right to left because two boxes may start on the same row. When the tall child
    // opens on row 1 at column 11, the parent's corner on column 1 is passed over in its favour.
    for (int x = 80; x >= 1; --x) {
        if (fx.At(x, y1).ch == tl) {
            c.x1 = x;
            break;
        }
    }
    for (int x = c.x1 + 1; x <= 80; ++x) {
        if (fx.At(x, y1).ch == tr) {
            c.x2 = x;
            break;
        }
    }
    for (int y = y1 + 1; y <= 25; ++y) {
        if (fx.At(c.x1, y).ch == bl) {
            c.y2 = y;
            break;
        }
    }
    return c;
}

TEST_F(MenuEngineTest, SubmenuBoxesHangOffTheHighlightedPick) {
    struct Case {
        const char* name;
        bool cascadeRight;
        int left;
        int parentPick;
        int childPicks;
        Corners parent, child;
    };
    // Parent width 8 (" Parent "), child width 7.
    const std::vector<Case> cases = {
        {"third pick, right", true, 0, 3, 2, {1, 1, 12, 12}, {11, 4, 21, 7}},
        {"left cascade", false, 0, 1, 2, {69, 1, 80, 12}, {60, 2, 70, 5}},
        {"level 1 past the right edge", true, 75, 1, 2, {69, 1, 80, 12}, {69, 2, 80, 5}},
        {"level 1 past the left edge", false, 5, 1, 2, {1, 1, 12, 12}, {1, 2, 11, 5}},
        {"deep box moves up from the bottom", true, 0, 10, 20, {1, 1, 12, 12}, {11, 4, 21, 25}},
        {"tall box starts at row 1", true, 0, 10, 30, {1, 1, 12, 12}, {11, 1, 21, 25}},
    };
    for (const Case& c : cases) {
        tk.MenuSettings.CascadeRight = c.cascadeRight;
        tk.MenuSettings.Left = c.left;
        // Double lines give corner characters that the background letters do not contain, which
        // FindBox needs.
        tk.MenuSettings.BoxStyle = 2;
        Tree t(tk, c.childPicks);
        for (int i = 1; i < c.parentPick; ++i) fx.Key(key::Down);
        Cells inParent{}, inChild{};
        int keysSeen = 0;
        tk.KeyPressedHook = [&](ui::KeyCode&) {
            ++keysSeen;
            // The Downs are keys 1 to parentPick - 1, so Enter is key number parentPick and shows
            // the parent; the next key is the first one read inside the child.
            if (keysSeen == c.parentPick) inParent = Snap();
            if (keysSeen == c.parentPick + 1) inChild = Snap();
        };
        fx.Keys({key::Enter, key::Escape, key::Escape});
        Cells before = Snap();
        ui::Run_Menu(tk, t.parent);
        EXPECT_EQ(Snap(), before) << c.name;

        // The screen is borrowed for the two searches below and put back afterwards, so that the
        // next case starts from the pattern again.
        Cells keep = Snap();
        fx.machine.machine.screen.cells = inParent;
        EXPECT_EQ(FindBox(fx, 1, 201, 187, 200), c.parent) << c.name;
        fx.machine.machine.screen.cells = inChild;
        EXPECT_EQ(FindBox(fx, c.child.y1, 201, 187, 200), c.child) << c.name;
        fx.machine.machine.screen.cells = keep;
    }
}

TEST_F(MenuEngineTest, EscInASubmenuBringsBackTheParentExactly) {
    Tree t(tk);
    Cells parentShown{}, parentAgain{};
    int keysSeen = 0;
    tk.KeyPressedHook = [&](ui::KeyCode&) {
        ++keysSeen;
        if (keysSeen == 2) parentShown = Snap();  // before Enter
        if (keysSeen == 4) parentAgain = Snap();  // after ESC from the child
    };
    // The right mouse button closes the child as ESC does. Up then shows that the parent is
    // working again with its highlight still on pick 2.
    fx.Keys({key::Down, key::Enter, key::MouseRightButton, key::Up, key::Escape});
    ui::Run_Menu(tk, t.parent);
    EXPECT_EQ(parentAgain, parentShown);
    // The parent opens on 1 and Down gives 2; the child reports 101 on opening, and the parent
    // reports 2 when it comes back. Up ends on 1.
    EXPECT_EQ(hooked, (std::vector<std::uint16_t>{1, 2, 101, 2, 1}));
}

TEST_F(MenuEngineTest, EscOnTheFirstLevelFollowsEscClosesTop) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    AddPicks(tk, m, {"one"});
    tk.MenuSettings.EscClosesTop = false;
    nextResult = ui::MenuResult::CloseMenu;
    Cells before = Snap();
    // ESC and the right button are ignored on the first level here, so Enter is still read and its
    // CloseMenu result is what ends the run.
    RunWith(m, {key::Escape, key::MouseRightButton, key::Enter});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(Snap(), before);
}

TEST_F(MenuEngineTest, DespatcherResultsDecideHowTheMenusGoOn) {
    // Enter on the child's first pick with each result, then keys that show
    // where the run is.
    struct Case {
        int result;
        std::vector<ui::KeyCode> after;
        std::vector<std::uint16_t> chosenCodes;
        // Tells how many levels the result closed: each level that remains open needs one ESC, so
        // two used means none closed and two left means both.
        std::size_t escapesLeft;  // keys the run left unread
    };
    const std::vector<Case> cases = {
        {ui::MenuResult::Stay, {key::Escape, key::Escape}, {101}, 0},
        {ui::MenuResult::RedrawPick, {key::Escape, key::Escape}, {101}, 0},
        {7, {key::Escape, key::Escape}, {101}, 0},  // unknown results act like 0
        {ui::MenuResult::CloseMenu, {key::Escape, key::Escape}, {101}, 1},
        {ui::MenuResult::CloseAll, {key::Escape, key::Escape}, {101}, 2},
    };
    for (const Case& c : cases) {
        Tree t(tk);
        chosen.clear();
        nextResult = c.result;
        // The CloseMenu and CloseAll cases leave keys unread, and those would be taken as the
        // first keys of the next case.
        fx.machine.keyboard.events.clear();
        // The first Enter opens the child of pick 1, the second chooses "item 1" in it.
        fx.Keys({key::Enter, key::Enter});
        for (ui::KeyCode k : c.after) fx.Key(k);
        Cells before = Snap();
        ui::Run_Menu(tk, t.parent);
        EXPECT_EQ(chosen, c.chosenCodes) << c.result;
        EXPECT_EQ(fx.machine.keyboard.events.size(), c.escapesLeft) << c.result;
        EXPECT_EQ(Snap(), before) << c.result;
    }
}

TEST_F(MenuEngineTest, ResultTwoShowsTheTextsTheActionWrote) {
    ui::Menu m;
    ui::Define_Menu(m, " Order ", 0, 0);
    ui::Add_Pick(tk, m, "Up    \xFB", true, 0, 1, nullptr);
    ui::Add_Pick(tk, m, "Down   ", true, 0, 2, nullptr);
    action = [&](std::uint16_t& code, int& result) {
        // Moves the check mark to the chosen pick. Both texts keep their 7 characters, so they go
        // on filling the box. RedrawMenu then makes the new texts appear, including that of the
        // pick that was not chosen.
        ui::Set_Pick_Text(tk, m, 1, code == 1 ? "Up    \xFB" : "Up     ");
        ui::Set_Pick_Text(tk, m, 2, code == 2 ? "Down  \xFB" : "Down   ");
        result = ui::MenuResult::RedrawMenu;
    };
    Cells afterChoice{};
    int keysSeen = 0;
    tk.KeyPressedHook = [&](ui::KeyCode&) {
        // The third key is the ESC, so this picture comes after the choice and its redraw.
        if (++keysSeen == 3) afterChoice = Snap();
    };
    RunWith(m, {key::Down, key::Enter, key::Escape});
    fx.machine.machine.screen.cells = afterChoice;
    EXPECT_EQ(fx.Row(2, 2, 10), " Up      ");
    EXPECT_EQ(fx.Row(3, 2, 10),
              "\x10"
              "Down  \xFB\x11");
}

TEST_F(MenuEngineTest, CloseBeforeActionRemovesEveryBoxFirst) {
    Tree t(tk);
    tk.MenuSettings.CloseBeforeAction = true;
    Cells before = Snap();
    Cells duringAction{};
    action = [&](std::uint16_t&, int& result) {
        duringAction = Snap();
        // Stay would normally keep the menus open. With the boxes already gone the run ends after
        // the action regardless: no ESC is queued and no key is left over.
        result = ui::MenuResult::Stay;
    };
    RunWith(t.parent, {key::Enter, key::Down, key::Enter});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{102}));
    EXPECT_EQ(duringAction, before);
    EXPECT_EQ(Snap(), before);
    EXPECT_TRUE(fx.machine.keyboard.events.empty());
}

TEST_F(MenuEngineTest, ADespatcherMayRunAnotherMenu) {
    Tree t(tk);
    ui::Menu inner;
    ui::Define_Menu(inner, " Inner ", 0, 0);
    AddPicks(tk, inner, {"x", "y"}, 200);
    Cells outerShown{}, afterInner{};
    action = [&](std::uint16_t& code, int& result) {
        // Set before the inner run. The inner menu calls this same function again with a result of
        // its own, so its CloseAll ends the inner run and leaves the outer one on Stay.
        result = ui::MenuResult::Stay;
        if (code == 101) {
            outerShown = Snap();
            ui::Run_Menu(tk, inner);
            afterInner = Snap();
        } else {
            result = ui::MenuResult::CloseAll;
        }
    };
    // The keys cross both runs: two Enters choose 101, Down and Enter choose 201 in the inner
    // menu, and the last two choose 102 in the child that is still open.
    RunWith(t.parent, {key::Enter, key::Enter, key::Down, key::Enter, key::Down, key::Enter});
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{101, 201, 102}));
    EXPECT_EQ(afterInner, outerShown);
}

TEST_F(MenuEngineTest, WidthAndRowsAreFixedAtTheFirstOpening) {
    ui::Menu m;
    ui::Define_Menu(m, std::string(50, 'T'), 0, 0);
    EXPECT_EQ(m.Title.size(), 40u);
    // Both calls of c_str() and the temporary string behind it last until the end of this
    // statement, and AddPicks has taken the text by then.
    AddPicks(tk, m, {"short", std::string(45, 'p').c_str()});
    // Titles and pick texts are cut to 40 characters when they are stored, not when they are
    // drawn.
    EXPECT_EQ(ui::Menu_Pick(m, 2)->Text.size(), 40u);
    RunWith(m, {key::Escape});
    EXPECT_EQ(m.Width, 40);
    EXPECT_EQ(m.Rows, 2);
    // The first opening wrote the measured sizes into the menu. From here on neither a longer text
    // nor a third pick changes them: the box keeps two rows for three picks.
    ui::Set_Pick_Text(tk, m, 1, std::string(40, 'q') + "!");
    ui::Add_Pick(tk, m, "three", true, 0, 3, nullptr);
    RunWith(m, {key::Escape});
    EXPECT_EQ(m.Width, 40);
    EXPECT_EQ(m.Rows, 2);
}

TEST_F(MenuEngineTest, SetPickChangesOneFieldAndSeparatorTextsDisable) {
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    AddPicks(tk, m, {"one", "two", "three"});
    ui::Set_Pick_Active(tk, m, 1, false);
    ui::Set_Pick_Key(tk, m, 3, key::F4);
    // A text that is just a line character turns the pick off by itself; with pick 1 turned off
    // above, the highlight opens on 3.
    ui::Set_Pick_Text(tk, m, 2, "=");
    EXPECT_FALSE(ui::Menu_Pick(m, 2)->Active);
    // Only pick 3 is left to highlight, and F4 selects it.
    nextResult = ui::MenuResult::CloseAll;
    RunWith(m, {key::F4});
    EXPECT_EQ(hooked.front(), 3);
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{3}));
    // A longer text that begins with a line character may be active: it is
    // drawn as a line, yet the highlight stops on it.
    ui::Set_Pick_Text(tk, m, 2, "-- more");
    ui::Set_Pick_Active(tk, m, 1, true);
    ui::Set_Pick_Active(tk, m, 2, true);
    Cells shown{};
    tk.KeyPressedHook = [&](ui::KeyCode&) { shown = Snap(); };
    // The first run recorded code 3, which must not mix with the codes of the second.
    hooked.clear();
    RunWith(m, {key::Down, key::Escape});
    EXPECT_EQ(hooked, (std::vector<std::uint16_t>{1, 2}));
    fx.machine.machine.screen.cells = shown;  // before ESC, after Down
    EXPECT_EQ(fx.Row(2, 1, 9), "\xB3 one   \xB3");
    // The width was fixed at 5 by "three" in the first run, so "-- more" is shown as "-- mo". The
    // marks around it prove that the highlight stands on it.
    EXPECT_EQ(fx.Row(3, 1, 9), "\xB3\x10-- mo\x11\xB3");
}

TEST_F(MenuEngineTest, FatalErrorsEndTheProgramWithTheirMessages) {
    struct Case {
        const char* message;
        std::function<void()> cause;
    };
    const std::vector<Case> cases = {
        {"Too many levels in menu. Change Max_Levels in Menus",
         [&] {
             // Each menu opens the next, so ten Enters ask for an eleventh level, one more than
             // can be open.
             std::vector<ui::Menu> chain(11);
             for (int i = 0; i < 11; ++i)
                 ui::Define_Menu(chain[static_cast<std::size_t>(i)], " L ", 0, 0);
             for (int i = 0; i < 11; ++i) {
                 ui::Add_Pick(tk, chain[static_cast<std::size_t>(i)], "deeper", true, 0, 1,
                              i < 10 ? &chain[static_cast<std::size_t>(i + 1)] : nullptr);
             }
             for (int i = 0; i < 10; ++i) fx.Key(key::Enter);
             ui::Run_Menu(tk, chain[0]);
         }},
        {"Topic does not exist, cannot modify",
         [&] {
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             AddPicks(tk, m, {"one", "two"});
             ui::Set_Pick_Text(tk, m, 3, "three");
         }},
        {"A user procedure has not been assigned to despatcher",
         [&] {
             // Takes away the despatcher that SetUp assigned. No key is queued, as the run has to
             // stop before it reads one.
             ui::Init_Menus(tk);
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             AddPicks(tk, m, {"one"});
             ui::Run_Menu(tk, m);
         }},
        {"A user procedure has not been assigned to despatcher",
         [&] {
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             AddPicks(tk, m, {"one"});
             // Here a despatcher is assigned and gives this result itself, which leads to the same
             // message. SetUp does not reset nextResult; the cases that follow fail before a pick
             // can be chosen.
             nextResult = ui::MenuResult::NoDespatcher;
             fx.Key(key::Enter);
             ui::Run_Menu(tk, m);
         }},
        {"No active picks in menu",
         [&] {
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             ui::Add_Pick(tk, m, "-", true, 0, 0, nullptr);
             ui::Add_Pick(tk, m, "off", false, 0, 1, nullptr);
             ui::Run_Menu(tk, m);
         }},
        {"Insufficient memory to add topic",
         [&] {
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             fx.machine.memory.free = 20;
             AddPicks(tk, m, {"one"});
         }},
        {"Insufficient memory to save screen",
         [&] {
             ui::Menu m;
             ui::Define_Menu(m, " M ", 0, 0);
             AddPicks(tk, m, {"one", "two"});
             // One byte less than the box needs: 7 columns by 4 rows with 2 bytes a cell is 56.
             // The picks are added first, while there is still enough memory.
             fx.machine.memory.free = 7 * 4 * 2 - 1;  // the box is (1,1)-(7,4)
             ui::Run_Menu(tk, m);
         }},
    };
    for (const Case& c : cases) {
        // The cases share one fixture and leave it changed, so hooks, settings and background are
        // set up again by hand; memory, keys and pauses are not part of SetUp and are reset here.
        SetUp();
        fx.machine.memory.free = 400 * 1024;
        fx.machine.keyboard.events.clear();
        pauses.clear();
        std::string expected = std::string("Fatal Error (Menus -- ") + c.message;
        try {
            c.cause();
            // Reached if the cause returned without ending the program. It records the failure and
            // lets the remaining checks and cases run.
            ADD_FAILURE() << "no end: " << c.message;
        } catch (const platform::ProgramExit& e) {
            // The exit code is 0 even for a fatal end, so a caller learns of the error from the
            // printed line.
            EXPECT_EQ(e.code, 0) << c.message;
            EXPECT_EQ(e.lines, (std::vector<std::string>{expected})) << c.message;
        }
        EXPECT_EQ(pauses, (std::vector<int>{5000})) << c.message;
        EXPECT_NE(fx.ScreenText().find(expected), std::string::npos) << c.message;
    }
}

TEST_F(MenuEngineTest, WithFatalHaltsOffErrorsAreOnlyRecorded) {
    tk.MenuSettings.FatalHalts = false;
    ui::Menu m;
    ui::Define_Menu(m, " M ", 0, 0);
    ui::Add_Pick(tk, m, "off", false, 0, 1, nullptr);
    Cells before = Snap();
    // Without an active pick the run returns at once: no key is queued, and the screen is compared
    // below to show that no box was drawn.
    ui::Run_Menu(tk, m);
    EXPECT_EQ(tk.MenuSettings.LastError, 3);
    // The menu has one pick, so number 2 does not exist. Each new error overwrites LastError,
    // which is why it is read after every call.
    ui::Set_Pick_Key(tk, m, 2, key::F1);
    EXPECT_EQ(tk.MenuSettings.LastError, 6);
    fx.machine.memory.free = 10;
    ui::Add_Pick(tk, m, "on", true, 0, 2, nullptr);
    EXPECT_EQ(tk.MenuSettings.LastError, 1);
    // The failed Add_Pick leaves the menu as it was instead of adding half a pick.
    EXPECT_EQ(m.PickCount, 1);
    EXPECT_EQ(Snap(), before);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(MenuEngineTest, InitMenusSetsTheDefaultsOfTheDisplay) {
    // Values that differ from the defaults, so the checks below show that Init_Menus really resets
    // them.
    tk.MenuSettings.LastError = 5;
    tk.MenuSettings.CloseBeforeAction = true;
    ui::Init_Menus(tk);
    const ui::MenuSettingsRecord& s = tk.MenuSettings;
    EXPECT_EQ(s.LastError, 0);
    EXPECT_FALSE(s.CloseBeforeAction);
    EXPECT_TRUE(s.FatalHalts && s.CascadeRight && s.EscClosesTop);
    EXPECT_EQ(s.BoxStyle, 1);
    EXPECT_EQ((std::vector<int>{s.BorderFg, s.BorderBg, s.HotFg, s.PickBg, s.PickFg, s.InactiveFg,
                                s.BarFg, s.BarBg}),
              (std::vector<int>{14, 1, 15, 1, 7, 0, 15, 4}));
    EXPECT_EQ(s.LeftMark, 16);
    EXPECT_EQ(s.RightMark, 17);
    // The display is looked at during Init_Menus, so the mode has to change before the call. s
    // refers to the live record and shows the second set of colours.
    fx.machine.machine.screen.videoMode = 7;
    ui::Init_Menus(tk);
    EXPECT_EQ((std::vector<int>{s.BorderFg, s.BorderBg, s.HotFg, s.PickBg, s.PickFg, s.InactiveFg,
                                s.BarFg, s.BarBg}),
              (std::vector<int>{15, 0, 15, 0, 7, 8, 15, 0}));
}

// Any key at any level, under any settings the record can hold: the boxes
// stay on the screen and leave nothing behind once the run is over.
TEST_F(MenuEngineTest, RandomKeysAndSettingsNeverLeaveATrace) {
    // The fixed seed gives the same rounds on every run, so a failing round number can be
    // repeated. A call of rng() added or removed anywhere in the loop changes all that follow it.
    std::mt19937 rng(1991);
    for (int round = 0; round < 60; ++round) {
        ui::Init_Menus(tk);
        ui::Assign_Despatcher(
            tk, [&](std::uint16_t&, int& result) { result = static_cast<int>(rng() % 6); });
        tk.MenuSettings.CascadeRight = rng() % 2;
        // From -10 to 99, so that boxes are also asked for beyond both screen edges; Top goes from
        // 0 to 29 for the same reason.
        tk.MenuSettings.Left = static_cast<int>(rng() % 110) - 10;
        tk.MenuSettings.Top = static_cast<int>(rng() % 30);
        tk.MenuSettings.BoxStyle = static_cast<int>(rng() % 10);
        tk.MenuSettings.CloseBeforeAction = rng() % 4 == 0;
        // Created at its full size: picks keep pointers to these elements, and a vector that grew
        // would move them.
        std::vector<ui::Menu> menus(4);
        for (std::size_t i = 0; i < menus.size(); ++i) {
            // Two times out of three the size is left at 0 and worked out by the menu; otherwise
            // it may be far larger than the screen.
            int width = rng() % 3 == 0 ? static_cast<int>(rng() % 256) : 0;
            int rows = rng() % 3 == 0 ? static_cast<int>(rng() % 40) : 0;
            ui::Define_Menu(menus[i], " Menu " + std::to_string(i), width, rows);
            int picks = 1 + static_cast<int>(rng() % 30);
            for (int p = 0; p < picks; ++p) {
                std::string text =
                    p > 0 && rng() % 5 == 0
                        ? "-"
                        : "Pick " + std::string(1, static_cast<char>('A' + rng() % 26));
                // May lead to any of the four menus, the same one included, so submenus can go
                // round in circles until the level limit is reached.
                ui::Menu* sub = rng() % 3 == 0 ? &menus[rng() % menus.size()] : nullptr;
                ui::Add_Pick(tk, menus[i], text, true, static_cast<ui::KeyCode>(rng() % 256),
                             static_cast<std::uint16_t>(p), sub);
            }
        }
        Cells before = Snap();
        fx.machine.keyboard.events.clear();
        for (int k = 0; k < 200; ++k) {
            fx.Key(static_cast<ui::KeyCode>(rng() % 256));
        }
        // One ESC more than there are levels, so a run that the random keys left at the deepest
        // one can still climb out.
        for (int k = 0; k < ui::Max_Levels + 1; ++k) fx.Key(key::Escape);
        try {
            ui::Run_Menu(tk, menus[0]);
        } catch (const platform::ProgramExit& e) {
            // A chain of submenus deep enough is a fatal error of its own.
            ASSERT_EQ(e.lines.at(0),
                      "Fatal Error (Menus -- Too many levels in menu. Change Max_Levels in Menus")
                << round;
            // The error message is on the screen after a fatal end, so there is nothing to
            // compare. The next round takes its own picture before it runs.
            continue;
        }
        EXPECT_EQ(Snap(), before) << round;
    }
}

}  // namespace
