// A session's toolkit at its start-up values, and what start-up hands the
// toolkit and the machine.
#pragma once

#include "platform/machine.h"
#include "ui/toolkit.h"

namespace velt {

// The toolkit's engines and services: screen, keyboard hooks, forms, reader,
// menus; the reader's and the menus' defaults follow the display's video mode.
void ResetToolkit(ui::Toolkit& tk);
// The colours that start-up hands to the menus and the line reader.
void SetToolkitColours(ui::Toolkit& tk, bool monochrome);
// Binds the machine's printer channel for the rest of the run.
void BindPrinter(platform::Machine& m);

}  // namespace velt
