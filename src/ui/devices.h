// The printer's status, for the program's print commands.
#pragma once

namespace ui {

struct Toolkit;

// The first parallel printer is selected, not busy, has paper, no I/O error.
bool PrinterReady(Toolkit& tk);

}  // namespace ui
