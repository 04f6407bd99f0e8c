// Menus whose picks act with the boxes still on the screen.
#pragma once

#include "ui/menu_engine.h"

namespace velt {

// Runs the menu with its boxes left open while a pick acts, so that the user
// sees what the pick changes in them (a check mark moved, a field named),
// then draws the status line and the records again, which the picks may have
// changed (the tags and their count).
void RunMenuKeptOpen(ui::Menu& menu);

}  // namespace velt
