#include "screens/menu_kept_open.h"

#include "ui/menu_engine.h"

namespace velt {

void RunMenuKeptOpen(ui::Menu& menu) {
    ui::MenuSettings.CloseBeforeAction = false;
    ui::Run_Menu(menu);
    ui::MenuSettings.CloseBeforeAction = true;
}

}  // namespace velt
