// Nested pull-down menus in framed boxes, run from the keyboard and the mouse.
// A program defines each menu once as a title and a list of picks; a pick
// either opens another menu one level deeper or hands its code to the
// program's despatcher, which acts and says how the menus go on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/toolkit.h"
#include "ui/types.h"

namespace ui {

constexpr int Max_Levels = 10;
constexpr std::size_t MenuTextLength = 40;  // titles and pick texts are cut to this

struct Menu;

struct MenuPick {
    std::string Text;    // its first capital A-Z is the hot letter
    bool Active = true;  // inactive: drawn dim, skipped by the highlight, never selected
    KeyCode HotKey = 0;  // selects the pick while its menu is the innermost one; 0 none
    std::uint16_t Code = 0;
    Menu* Submenu = nullptr;  // opened one level deeper instead of calling the despatcher
    std::unique_ptr<MenuPick> Next;
};

// Owned by the caller; its picks live as long as the menu (the engine frees none).
struct Menu {
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    ~Menu();

    std::string Title;
    std::uint8_t Width = 0;  // 0: fixed at the first opening from the texts and the title
    std::uint16_t Rows = 0;  // visible rows; 0: fixed at the first opening
    std::unique_ptr<MenuPick> Picks;
    std::uint16_t PickCount = 0;  // separators included
};

// What a despatcher tells the engine to do after an action.
namespace MenuResult {
constexpr int Stay = 0;           // leave the menus as they are
constexpr int RedrawPick = 1;     // redraw the highlighted pick
constexpr int RedrawMenu = 2;     // redraw every visible pick of the innermost menu
constexpr int CloseMenu = 3;      // close the innermost box; on level 1 the run ends
constexpr int CloseAll = 4;       // close every box of the run and end it
constexpr int NoDespatcher = 99;  // what the unassigned despatcher returns: fatal error 7
}  // namespace MenuResult

// Every setting to its default for the display in use, despatcher and pick
// hook forgotten, FatalHalts on.
void Init_Menus(Toolkit& tk);
void Assign_Despatcher(Toolkit& tk, MenuDespatcher despatcher);
void Assign_PickHook(Toolkit& tk, MenuPickHook hook);
// Called with every key read in a menu, with the highlighted pick's code; may
// change the key. Nothing by default.
void Assign_KeyHook(Toolkit& tk, MenuKeyHook hook);

void Define_Menu(Menu& menu, std::string_view title, int width, int rows);
void Add_Pick(Toolkit& tk, Menu& menu, std::string_view text, bool active, KeyCode hotKey,
              std::uint16_t code, Menu* submenu);
// Picks are numbered from 1, separators included.
void Set_Pick_Text(Toolkit& tk, Menu& menu, int n, std::string_view text);
void Set_Pick_Active(Toolkit& tk, Menu& menu, int n, bool active);
void Set_Pick_Key(Toolkit& tk, Menu& menu, int n, KeyCode key);
MenuPick* Menu_Pick(Menu& menu, int n);  // nullptr beyond the pick count

// Runs the menu as level 1 until the run ends; the screen is as it was before
// except for what the actions drew. Re-entrant: a despatcher may run a menu.
void Run_Menu(Toolkit& tk, Menu& menu);

}  // namespace ui
