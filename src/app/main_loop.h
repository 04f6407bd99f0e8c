// The main loop's step: the command of a key read on the main screen.
#pragma once

#include "screens/main_screen.h"
#include "screens/session.h"
#include "ui/types.h"

namespace velt {

// Runs the key's command from the command table, if the key has one that can
// act now; returns what it changed on the main screen.
Changed RunKey(Session& session, ui::KeyCode key);

}  // namespace velt
