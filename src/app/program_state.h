// Setting every module's state to its start-up values, so that a start in the
// same process (a test) begins exactly as a fresh one.
#pragma once

namespace velt {

// The toolkit's engines and services: screen, keyboard hooks, forms, reader, menus.
void ResetToolkit();
// What of the program's state a session does not hold yet: the pair known
// on disk, the search and the help page.
void ResetProgramState();
// The colours that start-up hands to the menus and the line reader.
void SetToolkitColours(bool monochrome);
// Binds the printer channel for the rest of the run.
void BindPrinter();

}  // namespace velt
