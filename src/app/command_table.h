// Every command of the main screen, once: the keys that run it there, the
// menu pick that runs it, and what it does. The key loop and the menu
// despatcher both read this table.
#pragma once

#include <array>
#include <span>

#include "model/pick_codes.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "ui/types.h"

namespace velt {

struct Command {
    std::array<ui::KeyCode, 3> keys;  // on the main screen; 0: none in that place
    PickCode pick;                    // the pick that runs it; None: no pick does
    bool needsRecords;                // does nothing while the table is empty
    int afterPick;                    // how the menus go on after the pick (ui::MenuResult)
    Changed (*action)(Session&);      // what it changed on the main screen
};

std::span<const Command> Commands();

// The command of a key or of a pick code; nullptr when none has it.
const Command* CommandForKey(ui::KeyCode key);
const Command* CommandForPick(PickCode code);

// Whether there is a command, and it can act now: one that needs records
// does nothing while there are none.
bool CanRun(const Command* command, const AddressBook& book);
// Runs the command on the session if it can act; returns what it changed.
Changed RunCommand(const Command* command, Session& session);

}  // namespace velt
