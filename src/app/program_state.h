// The toolkit's module state at its start-up values, so that a start in the
// same process (a test) begins exactly as a fresh one; the program's own
// state is a fresh Session. And what start-up hands the toolkit and the
// machine.
#pragma once

#include "platform/machine.h"

namespace velt {

// The toolkit's engines and services: screen, keyboard hooks, forms, reader, menus.
void ResetToolkit();
// The colours that start-up hands to the menus and the line reader.
void SetToolkitColours(bool monochrome);
// Binds the machine's printer channel for the rest of the run.
void BindPrinter(platform::Machine& m);

}  // namespace velt
