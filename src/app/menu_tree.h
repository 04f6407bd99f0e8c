// The menu despatcher and pick hook that connect the program's menus to the
// commands of the command table.
#pragma once

#include <cstdint>

#include "screens/main_screen.h"
#include "screens/session.h"

namespace velt {

// Runs the command of the pick's code, unless it needs records and there are
// none; sets the menu result the command table gives it (Stay when nothing
// ran) and returns what the command changed on the main screen.
Changed DespatchPick(Session& session, std::uint16_t& code, int& result);
// Keeps HelpContext on the help page of the highlighted pick.
void PickHelp(HelpState& help, std::uint16_t& code);

}  // namespace velt
