// The toolkit's own state for one run of the program: the machine it draws on
// and reads from, the window stack and the saved screens, the console
// viewport, the keyboard's hooks, the clock's place, and the settings and
// hooks of the form engine, the line reader and the menu engine. Whoever
// starts a run makes one (the session does) and hands it by reference to
// every toolkit call; two toolkits share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "ui/screen.h"
#include "ui/types.h"

namespace ui {

struct SavedWindow {
    int x1, y1, x2, y2;  // the saved rectangle, shadow included, clipped to the screen
    AreaBuffer cells;
    platform::Cursor cursor;
};

struct SavedScreen {
    std::array<platform::Cell, ScreenColumns * ScreenRows> cells;
    platform::Cursor cursor;
};

struct ScreenState {
    std::vector<SavedWindow> windows;
    // Made when first saved into: ten screens in place would be 40 KB that
    // every start of the program writes.
    std::array<std::unique_ptr<SavedScreen>, 10> slots;
    Viewport viewport{1, 1, ScreenColumns, ScreenRows};
    int consoleX = 1, consoleY = 1;  // console cursor, relative to the viewport
};

// Where ShowClock writes, and in which colours.
struct ClockPlace {
    int x = 68, y = 1, fg = 15, bg = 0;
};

struct ReaderSettingsRecord {
    std::uint8_t PadChar = 250;  // shown in the empty part of a field
    bool EscAllowed = true;      // ESC ends input without storing
    bool Beep = true;            // refused keys and error messages beep
    bool StartInInsert = false;  // else overwrite
    bool CursorAtStart = false;  // else after the text
    bool AcceptEmpty = true;     // an empty number field keeps the old value
    bool NumbersRight = false;   // a number is shown right-aligned after input
    bool EraseOnFirstKey = false;
    bool BlankZero = true;  // a number 0 starts as an empty field
    int FieldFg = 0, FieldBg = 7;
    int PromptFg = 15, PromptBg = 0;
    int WindowFg = 15, WindowBg = 0;
    int MessageFg = 12, MessageBg = 0;  // 15 on 0 on the monochrome display
    // Row of the number messages; 0 = the row below the field (above it when
    // the field is on the last row).
    int MessageRow = 0;
    std::vector<KeyCode> ExitKeys{key::Enter};  // end input and store
    KeyCode LastKey = 0;                        // the key that ended the last input
};

struct MenuSettingsRecord {
    int Left = 0;  // column of a level-1 box; 0 automatic
    int Top = 0;   // row of a level-1 box; 0 row 1
    bool CascadeRight = true;
    bool EscClosesTop = true;
    int BoxStyle = 1;
    int BorderFg = 14, BorderBg = 1;  // frame, title and separators
    int HotFg = 15;                   // hot letters; scroll marks on BorderBg
    int PickBg = 1;
    int PickFg = 7;
    int InactiveFg = 0;
    int BarFg = 15, BarBg = 4;
    std::uint8_t LeftMark = 16, RightMark = 17;
    bool CloseBeforeAction = false;  // every box of the run is gone before the despatcher runs
    bool FatalHalts = true;
    std::uint16_t LastError = 0;
};

using MenuDespatcher = std::function<void(std::uint16_t& code, int& result)>;
using MenuPickHook = std::function<void(std::uint16_t& code)>;
using MenuKeyHook = std::function<void(KeyCode& key, std::uint16_t code)>;

// What the program assigned to the menu engine.
struct MenuHooks {
    MenuDespatcher despatcher;
    bool despatcherAssigned = false;
    MenuPickHook pickHook;
    bool pickHookAssigned = false;
    MenuKeyHook keyHook;
};

// The form engine's store of forms, which only the engine knows inside.
struct FormEngineState;

struct Toolkit {
    explicit Toolkit(platform::Machine& m);
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    platform::Machine& machine;
    ScreenState screen;
    std::uint8_t ConsoleAttribute = 0x07;  // what ClearViewport and ConsoleWrite draw in
    // Called while ReadKey waits; the program shows its clock here.
    std::function<void()> IdleHook;
    // Called with every key ReadKey returns, before it returns it; may act on
    // the key or change it. The program shows its help page here.
    std::function<void(KeyCode&)> KeyPressedHook;
    ClockPlace clock;
    ReaderSettingsRecord ReaderSettings;
    MenuSettingsRecord MenuSettings;
    MenuHooks menuHooks;
    // The pause after a menu's fatal error message, before the program ends.
    // By default it waits only when a real terminal shows the message (a
    // headless machine has nobody to read it); tests may replace it.
    std::function<void(int milliseconds)> Menu_FatalPause;
    // Made by the form engine at its first use.
    std::shared_ptr<FormEngineState> formEngine;
};

}  // namespace ui
