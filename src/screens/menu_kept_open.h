// Menus whose picks act with the boxes still on the screen.
#pragma once

#include "ui/menu_engine.h"
#include "ui/toolkit.h"

namespace velt {

// Runs the menu with its boxes left open while a pick acts, so that the user
// sees what the pick changes in them (a check mark moved, a field named).
// What the picks changed on the main screen (the order, the tags and their
// count) is repainted by the caller's caller, once the menu is gone.
void RunMenuKeptOpen(ui::Toolkit& tk, ui::Menu& menu);

}  // namespace velt
