// Online help: VELT.HLP in the start directory (or, without one there, the
// one installed with the program), one 710-byte page for each help context,
// shown by F1 wherever the program waits for a key.
#pragma once

#include "model/colours.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "platform/machine.h"
#include "ui/toolkit.h"
#include "ui/types.h"

namespace velt {

// At start-up: opens VELT.HLP for the rest of the run when it exists in the
// start directory or in one of the machine's installedFileDirectories.
void OpenHelpFile(HelpState& help, const platform::Machine& machine);
void CloseHelpFile(HelpState& help);
// The keyboard's key-pressed hook: shows the page of HelpContext on F1 and
// lets the key through unchanged.
void ShowHelp(const platform::DosFiles& files, ui::Toolkit& tk, HelpState& help,
              const AddressBook& book, const Palette& palette, ui::KeyCode& key);

}  // namespace velt
