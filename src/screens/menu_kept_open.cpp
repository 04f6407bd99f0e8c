/*
 * Turns closing before action off for one menu run, then on again.
 */
#include "screens/menu_kept_open.h"

#include "ui/menu_engine.h"

namespace velt {

void RunMenuKeptOpen(ui::Toolkit& tk, ui::Menu& menu) {
    tk.MenuSettings.CloseBeforeAction = false;
    ui::Run_Menu(tk, menu);
    tk.MenuSettings.CloseBeforeAction = true;
}

}  // namespace velt
