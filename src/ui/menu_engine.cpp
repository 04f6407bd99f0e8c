#include "ui/menu_engine.h"

#include <algorithm>
#include <array>

#include "platform/program_exit.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace ui {

Menu::~Menu() {
    // Unlink one pick at a time, so a long list does not recurse in the
    // destructors of its links.
    std::unique_ptr<MenuPick> p = std::move(Picks);
    while (p) p = std::move(p->Next);
}

namespace {

// These numbers are what MenuSettings.LastError holds after a failure.
enum FatalError {
    NoMemoryForPick = 1,
    NoMemoryForScreen = 2,
    NoActivePicks = 3,
    ScreenNotSaved = 4,
    TooManyLevels = 5,
    NoSuchPick = 6,
    NoUserProcedure = 7,
};

const char* FatalMessage(int number) {
    switch (number) {
        case NoMemoryForPick:
            return "Insufficient memory to add topic";
        case NoMemoryForScreen:
            return "Insufficient memory to save screen";
        case NoActivePicks:
            return "No active picks in menu";
        case ScreenNotSaved:
            return "Screen was not previously saved cannot restore";
        case TooManyLevels:
            return "Too many levels in menu. Change Max_Levels in Menus";
        case NoSuchPick:
            return "Topic does not exist, cannot modify";
        case NoUserProcedure:
            return "A user procedure has not been assigned to despatcher";
        default:
            return "?) -- Utterly confused";
    }
}

// Records the error; with FatalHalts on the program ends here. Returns only
// when FatalHalts is off, and the caller then leaves things as they were.
void Fatal(Toolkit& tk, int number) {
    tk.MenuSettings.LastError = static_cast<std::uint16_t>(number);
    if (!tk.MenuSettings.FatalHalts) return;
    std::string line = std::string("Fatal Error (Menus -- ") + FatalMessage(number);
    ConsoleWriteLine(tk, line);
    platform::PresentScreen(tk.machine);
    if (tk.Menu_FatalPause) tk.Menu_FatalPause(5000);
    throw platform::ProgramExit{0, {line}};
}

std::size_t FreeMemory(const Toolkit& tk) {
    platform::Memory* memory = tk.machine.memory;
    return memory ? memory->LargestFreeBlock() : static_cast<std::size_t>(-1);
}

// An exact match, unlike DrawnAsLine, which looks at the first character: "--" is drawn as a line
// but keeps the active state its caller gave it.
bool IsSeparatorText(std::string_view text) {
    return text == "-" || text == "=";
}
bool DrawnAsLine(std::string_view text) {
    return !text.empty() && (text[0] == '-' || text[0] == '=');
}

std::string Cut(std::string_view text) {
    return std::string(text.substr(0, MenuTextLength));
}

// The '\0' of a pick without a capital can never match, since Search compares hot letters only
// with A to Z.
char HotLetter(const MenuPick& pick) {
    int p = FirstCapital(pick.Text);
    return p > 0 ? pick.Text[static_cast<std::size_t>(p - 1)] : '\0';
}

// One open box of a run.
struct Level {
    // Borrowed from the caller; the menu must stay alive while its box is open.
    Menu* menu = nullptr;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x2 and y2 are the frame's own column and row
    int width = 0;                       // of the pick texts inside the box
    int rows = 0;                        // visible rows
    int first = 1;                       // first visible pick
    int highlighted = 1;
    AreaBuffer saved;
    bool isSaved = false;
};

class MenuRun {
  public:
    explicit MenuRun(Toolkit& toolkit) : tk(toolkit) {}
    void Run(Menu& menu);

  private:
    // Needs at least one open box; at level 0 the index would be out of range.
    Level& Top() { return levels_[static_cast<std::size_t>(level_ - 1)]; }
    MenuPick* Pick(const Level& l, int n) const { return Menu_Pick(*l.menu, n); }
    bool Selectable(const Level& l, int n) const {
        MenuPick* p = Pick(l, n);
        return p && p->Active;
    }
    int Count(const Level& l) const { return l.menu->PickCount; }
    bool AllVisible(const Level& l) const { return Count(l) <= l.rows; }

    bool Open(Menu& menu);
    void Geometry(Level& l, int n);
    void CloseInnermost();
    void CloseAll();

    void DrawPick(const Level& l, int n);
    void DrawVisiblePicks(const Level& l);
    void DrawScrollMarks(const Level& l);

    void HighlightStart(Level& l);
    void MoveTo(int n, bool down, bool up);
    int NextActive(const Level& l, int from) const;
    int PreviousActive(const Level& l, int from) const;
    int FirstActive(const Level& l) const { return NextActive(l, 0); }
    int LastActive(const Level& l) const { return PreviousActive(l, Count(l) + 1); }
    int Search(const Level& l, bool letter, KeyCode key) const;

    void Act(KeyCode key);
    void Select();
    void CallPickHook();

    Toolkit& tk;
    std::array<Level, Max_Levels> levels_{};
    // The number of open boxes; the innermost is levels_[level_ - 1].
    int level_ = 0;
    bool done_ = false;
};

void MenuRun::Geometry(Level& l, int n) {
    const int w = l.width;
    int r = l.menu->Rows == 0 ? ScreenRows - 2 : l.menu->Rows;
    r = std::min(r, n);
    bool right = tk.MenuSettings.CascadeRight;
    if (level_ == 1) {
        if (right) {
            l.x1 = tk.MenuSettings.Left == 0 ? 1 : tk.MenuSettings.Left;
            l.x2 = l.x1 + w + 3;
            if (l.x2 > ScreenColumns) {
                l.x2 = ScreenColumns;
                l.x1 = ScreenColumns - 3 - w;
            }
        } else {
            l.x2 = tk.MenuSettings.Left == 0 ? ScreenColumns : tk.MenuSettings.Left;
            l.x1 = l.x2 - w - 3;
            if (l.x1 < 1) {
                l.x1 = 1;
                l.x2 = w + 4;
            }
        }
        l.y1 = tk.MenuSettings.Top == 0 ? 1 : tk.MenuSettings.Top;
    } else {
        const Level& p = levels_[static_cast<std::size_t>(level_ - 2)];
        if (right) {
            l.x1 = p.x2 - 1;
            l.x2 = l.x1 + w + 3;
            if (l.x2 > ScreenColumns) {
                l.x2 = ScreenColumns;
                l.x1 = ScreenColumns - 4 - w;
            }
        } else {
            l.x2 = p.x1 + 1;
            l.x1 = l.x2 - w - 3;
            if (l.x1 < 1) {
                l.x1 = 1;
                l.x2 = w + 4;
            }
        }
        l.y1 = p.y1 + 1 + (p.highlighted - p.first);
    }
    // A level-1 row other than the first is placed like a submenu's.
    if (l.y1 < 1) l.y1 = 1;
    l.y2 = l.y1 + r + 1;
    if (l.y2 > ScreenRows) {
        l.y2 = ScreenRows;
        l.y1 = ScreenRows - r - 1;
        if (l.y1 < 1) {
            l.y1 = 1;
            r = ScreenRows - 2;
        }
    }
    // Settings the system never uses (a Left beyond the screen, a width
    // wider than it) must still keep the box on the screen, or closing it
    // would leave cells behind that nobody saved.
    if (l.x2 > ScreenColumns) {
        l.x1 -= l.x2 - ScreenColumns;
        l.x2 = ScreenColumns;
    }
    if (l.x1 < 1) {
        l.x2 = std::min(l.x2 + 1 - l.x1, ScreenColumns);
        l.x1 = 1;
    }
    l.rows = r;
}

void MenuRun::HighlightStart(Level& l) {
    l.first = 1;
    l.highlighted = FirstActive(l);
    // If the first active pick lies below the box, the list starts scrolled with that pick on the
    // last row: 5 rows and pick 7 give a first pick of 3.
    if (l.highlighted > l.rows) l.first = l.highlighted - l.rows + 1;
}

bool MenuRun::Open(Menu& menu) {
    if (level_ >= Max_Levels) {
        Fatal(tk, TooManyLevels);
        return false;
    }
    Level l;
    l.menu = &menu;
    if (menu.Width == 0) {
        std::size_t longest = menu.Title.size();
        for (MenuPick* p = menu.Picks.get(); p; p = p->Next.get()) {
            longest = std::max(longest, p->Text.size());
        }
        menu.Width = static_cast<std::uint8_t>(std::min<std::size_t>(longest, 255));
    }
    l.width = std::min<int>(menu.Width, ScreenColumns - 4);

    ++level_;
    Geometry(l, menu.PickCount);
    menu.Rows = static_cast<std::uint16_t>(l.rows);

    if (FirstActive(l) == 0) {
        --level_;
        Fatal(tk, NoActivePicks);
        return false;
    }
    HighlightStart(l);

    std::size_t bytes = static_cast<std::size_t>((l.x2 - l.x1 + 1) * (l.y2 - l.y1 + 1) * 2);
    if (FreeMemory(tk) < bytes) {
        --level_;
        Fatal(tk, NoMemoryForScreen);
        return false;
    }
    SaveArea(tk, l.x1, l.y1, l.x2, l.y2, l.saved);
    l.isSaved = true;

    FrameBox(tk, l.x1, l.y1, l.x2, l.y2, tk.MenuSettings.BorderFg, tk.MenuSettings.BorderBg,
             tk.MenuSettings.BoxStyle);
    std::string title = menu.Title.substr(0, static_cast<std::size_t>(l.x2 - l.x1 + 1));
    WriteBetween(tk, l.x1, l.x2, l.y1, tk.MenuSettings.BorderFg, tk.MenuSettings.BorderBg, title);
    Top() = std::move(l);
    DrawVisiblePicks(Top());
    return true;
}

void MenuRun::CloseInnermost() {
    Level& l = Top();
    if (!l.isSaved) {
        Fatal(tk, ScreenNotSaved);
    } else {
        RestoreArea(tk, l.x1, l.y1, l.x2, l.y2, l.saved);
    }
    l = Level{};
    --level_;
    if (level_ == 0) done_ = true;
}

void MenuRun::CloseAll() {
    while (level_ > 0) CloseInnermost();
}

void MenuRun::DrawPick(const Level& l, int n) {
    MenuPick* p = Pick(l, n);
    if (!p || n < l.first || n >= l.first + l.rows) return;
    const int y = l.y1 + 1 + n - l.first;
    const std::string text = LeftJustify(p->Text, l.width);
    if (n == l.highlighted) {
        std::string bar;
        bar += static_cast<char>(tk.MenuSettings.LeftMark);
        bar += text;
        bar += static_cast<char>(tk.MenuSettings.RightMark);
        WriteAttrAt(tk, l.x1 + 1, y, MakeAttribute(tk.MenuSettings.BarFg, tk.MenuSettings.BarBg),
                    bar);
    } else if (DrawnAsLine(p->Text)) {
        HorizontalLine(tk, l.x1 + 1, l.x2 - 1, y, tk.MenuSettings.BorderFg, tk.MenuSettings.PickBg,
                       1);
    } else {
        int fg = p->Active ? tk.MenuSettings.PickFg : tk.MenuSettings.InactiveFg;
        WriteAt(tk, l.x1 + 1, y, fg, tk.MenuSettings.PickBg, " " + text + " ");
        int at = FirstCapital(p->Text);
        if (p->Active && at > 0 && at <= l.width) {
            WriteAt(tk, l.x1 + 1 + at, y, tk.MenuSettings.HotFg, tk.MenuSettings.PickBg,
                    std::string(1, p->Text[static_cast<std::size_t>(at - 1)]));
        }
    }
}

void MenuRun::DrawVisiblePicks(const Level& l) {
    for (int n = l.first; n < l.first + l.rows && n <= Count(l); ++n) {
        if (n != l.highlighted) DrawPick(l, n);
    }
    DrawPick(l, l.highlighted);
}

void MenuRun::DrawScrollMarks(const Level& l) {
    if (l.rows >= Count(l)) return;
    const int fg = tk.MenuSettings.HotFg, bg = tk.MenuSettings.BorderBg;
    if (l.first > 1) {
        WriteAt(tk, l.x2, l.y1 + 1, fg, bg, "\x18");
    } else {
        VerticalLine(tk, l.x2, l.y1 + 1, l.y1 + 1, tk.MenuSettings.BorderFg, bg,
                     tk.MenuSettings.BoxStyle);
    }
    if (l.first + l.rows - 1 < Count(l)) {
        WriteAt(tk, l.x2, l.y2 - 1, fg, bg, "\x19");
    } else {
        VerticalLine(tk, l.x2, l.y2 - 1, l.y2 - 1, tk.MenuSettings.BorderFg, bg,
                     tk.MenuSettings.BoxStyle);
    }
}

// Returns 0 when no active pick follows and does not wrap; Act decides about wrapping. Starting
// from 0 finds the first active pick.
int MenuRun::NextActive(const Level& l, int from) const {
    for (int n = from + 1; n <= Count(l); ++n) {
        if (Selectable(l, n)) return n;
    }
    return 0;
}

int MenuRun::PreviousActive(const Level& l, int from) const {
    for (int n = from - 1; n >= 1; --n) {
        if (Selectable(l, n)) return n;
    }
    return 0;
}

// The first active pick, from the highlighted one itself down and round to
// the top, whose hot letter (or hot key) is the key.
int MenuRun::Search(const Level& l, bool letter, KeyCode key) const {
    const int count = Count(l);
    for (int i = 0; i < count; ++i) {
        // With 5 picks and number 4 highlighted, the order is 4, 5, 1, 2, 3.
        int n = (l.highlighted - 1 + i) % count + 1;
        MenuPick* p = Pick(l, n);
        if (!p || !p->Active) continue;
        // A letter is compared only with hot letters and any other key only with HotKey, so a
        // letter stored as HotKey is never found. A HotKey of 0 matches nothing, because Run does
        // not pass on key 0.
        if (letter ? HotLetter(*p) == static_cast<char>(key) : p->HotKey == key) return n;
    }
    return 0;
}

// Moves the bar to pick n, where 0 means that no target was found. down and up say in which
// directions the list may scroll to show it.
void MenuRun::MoveTo(int n, bool down, bool up) {
    Level& l = Top();
    if (n == 0 || n == l.highlighted) return;
    int old = l.highlighted;
    l.highlighted = n;
    // Drawn after highlighted has changed, so it loses the bar, and before first changes, so it is
    // still on its old row.
    DrawPick(l, old);
    bool scrolled = false;
    if (down && l.highlighted >= l.first + l.rows) {
        // Scrolls just far enough: with 5 rows, moving to pick 8 makes 4 the first.
        l.first = l.highlighted - l.rows + 1;
        scrolled = true;
    }
    if (up && l.highlighted < l.first) {
        l.first = l.highlighted;
        scrolled = true;
    }
    if (scrolled) {
        DrawVisiblePicks(l);
    } else {
        DrawPick(l, l.highlighted);
    }
}

void MenuRun::Select() {
    Level& l = Top();
    MenuPick* p = Pick(l, l.highlighted);
    if (!p) return;
    if (p->Submenu) {
        Open(*p->Submenu);
        return;
    }
    if (tk.MenuSettings.CloseBeforeAction) CloseAll();

    std::uint16_t code = p->Code;
    int result = MenuResult::Stay;
    // A copy: the action may assign another despatcher while this one runs.
    MenuDespatcher act =
        tk.menuHooks.despatcherAssigned ? tk.menuHooks.despatcher : MenuDespatcher{};
    if (act) {
        act(code, result);
    } else {
        result = MenuResult::NoDespatcher;
    }
    if (result == MenuResult::NoDespatcher) {
        Fatal(tk, NoUserProcedure);
        return;
    }
    if (level_ == 0) return;  // boxes closed before the action: nothing left to redraw
    switch (result) {
        case MenuResult::RedrawPick:
            DrawPick(Top(), Top().highlighted);
            break;
        case MenuResult::RedrawMenu:
            DrawVisiblePicks(Top());
            break;
        case MenuResult::CloseMenu:
            CloseInnermost();
            break;
        case MenuResult::CloseAll:
            CloseAll();
            break;
        default:
            break;
    }
}

void MenuRun::Act(KeyCode key) {
    Level& l = Top();
    switch (key) {
        case key::Escape:
        case key::MouseRightButton:
            if (level_ > 1 || tk.MenuSettings.EscClosesTop) CloseInnermost();
            return;
        case key::Enter:
        case key::MouseLeftButton:
            Select();
            return;
        case key::Down: {
            int n = NextActive(l, l.highlighted);
            if (n == 0 && AllVisible(l)) n = FirstActive(l);
            MoveTo(n, true, true);
            return;
        }
        case key::Space:
        case key::MouseDown:
            MoveTo(NextActive(l, l.highlighted), true, false);
            return;
        case key::Up: {
            int n = PreviousActive(l, l.highlighted);
            if (n == 0 && AllVisible(l)) n = LastActive(l);
            MoveTo(n, true, true);
            return;
        }
        case key::MouseUp:
            MoveTo(PreviousActive(l, l.highlighted), false, true);
            return;
        case key::Home:
            if (l.highlighted != 1) {
                HighlightStart(l);
                DrawVisiblePicks(l);
            }
            return;
        case key::End:
            MoveTo(LastActive(l), true, false);
            return;
        default:
            break;
    }
    KeyCode upper = key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 'a' + 'A') : key;
    bool letter = upper >= 'A' && upper <= 'Z';
    int n = Search(l, letter, upper);
    if (n == 0) return;
    MoveTo(n, true, true);
    Select();
}

void MenuRun::CallPickHook() {
    if (level_ == 0 || !tk.menuHooks.pickHookAssigned) return;
    MenuPick* p = Pick(Top(), Top().highlighted);
    std::uint16_t code = p ? p->Code : 0;
    MenuPickHook hook = tk.menuHooks.pickHook;
    if (hook) hook(code);
}

void MenuRun::Run(Menu& menu) {
    if (!tk.menuHooks.despatcherAssigned) {
        Fatal(tk, NoUserProcedure);
        return;
    }
    if (!Open(menu)) return;
    CallPickHook();
    while (!done_ && level_ > 0) {
        DrawScrollMarks(Top());
        KeyCode key = ReadKey(tk);
        if (tk.menuHooks.keyHook) {
            MenuPick* p = Pick(Top(), Top().highlighted);
            MenuKeyHook hook = tk.menuHooks.keyHook;
            hook(key, p ? p->Code : 0);
        }
        if (key != 0) Act(key);
        CallPickHook();
    }
    // With CloseBeforeAction an action may leave boxes open only if it
    // returned a result the engine does not expect then; never leave them.
    CloseAll();
}

}  // namespace

void Init_Menus(Toolkit& tk) {
    bool mono = VideoMode(tk) == 7;
    tk.MenuSettings = MenuSettingsRecord{};
    if (mono) {
        tk.MenuSettings.BorderFg = 15;
        tk.MenuSettings.BorderBg = 0;
        tk.MenuSettings.PickBg = 0;
        tk.MenuSettings.InactiveFg = 8;
        tk.MenuSettings.BarBg = 0;
    }
    tk.menuHooks = MenuHooks{};
}

void Assign_Despatcher(Toolkit& tk, MenuDespatcher d) {
    tk.menuHooks.despatcher = std::move(d);
    tk.menuHooks.despatcherAssigned = true;
}

void Assign_PickHook(Toolkit& tk, MenuPickHook hook) {
    tk.menuHooks.pickHook = std::move(hook);
    tk.menuHooks.pickHookAssigned = true;
}

void Assign_KeyHook(Toolkit& tk, MenuKeyHook hook) {
    tk.menuHooks.keyHook = std::move(hook);
}

// Also empties a menu already in use, which makes earlier pointers from Menu_Pick invalid. Width
// and rows are clamped to their field types, so a width of 300 becomes 255; 0 leaves the size to
// be worked out on opening.
void Define_Menu(Menu& menu, std::string_view title, int width, int rows) {
    std::unique_ptr<MenuPick> old = std::move(menu.Picks);
    while (old) old = std::move(old->Next);
    menu.Title = Cut(title);
    menu.Width = static_cast<std::uint8_t>(std::clamp(width, 0, 255));
    menu.Rows = static_cast<std::uint16_t>(std::clamp(rows, 0, 65535));
    menu.PickCount = 0;
}

void Add_Pick(Toolkit& tk, Menu& menu, std::string_view text, bool active, KeyCode hotKey,
              std::uint16_t code, Menu* submenu) {
    if (FreeMemory(tk) < sizeof(MenuPick) + MenuTextLength) {
        Fatal(tk, NoMemoryForPick);
        return;
    }
    auto pick = std::make_unique<MenuPick>();
    pick->Text = Cut(text);
    pick->Active = active && !IsSeparatorText(pick->Text);
    pick->HotKey = hotKey;
    pick->Code = code;
    pick->Submenu = submenu;
    std::unique_ptr<MenuPick>* tail = &menu.Picks;
    while (*tail) tail = &(*tail)->Next;
    *tail = std::move(pick);
    ++menu.PickCount;
}

// Counts from 1 and returns nullptr outside the list. The menu keeps ownership of the pick.
MenuPick* Menu_Pick(Menu& menu, int n) {
    if (n < 1 || n > menu.PickCount) return nullptr;
    MenuPick* p = menu.Picks.get();
    for (int i = 1; p && i < n; ++i) p = p->Next.get();
    return p;
}

namespace {
MenuPick* PickToModify(Toolkit& tk, Menu& menu, int n) {
    MenuPick* p = Menu_Pick(menu, n);
    if (!p) Fatal(tk, NoSuchPick);
    return p;
}
}  // namespace

void Set_Pick_Text(Toolkit& tk, Menu& menu, int n, std::string_view text) {
    if (MenuPick* p = PickToModify(tk, menu, n)) {
        p->Text = Cut(text);
        if (IsSeparatorText(p->Text)) p->Active = false;
    }
}

void Set_Pick_Active(Toolkit& tk, Menu& menu, int n, bool active) {
    if (MenuPick* p = PickToModify(tk, menu, n)) p->Active = active;
}

void Set_Pick_Key(Toolkit& tk, Menu& menu, int n, KeyCode key) {
    if (MenuPick* p = PickToModify(tk, menu, n)) p->HotKey = key;
}

void Run_Menu(Toolkit& tk, Menu& menu) {
    MenuRun run(tk);
    run.Run(menu);
}

}  // namespace ui
