// Setting every module's state to its start-up values, so that a start in the
// same process (a test) begins exactly as a fresh one.
#pragma once

namespace velt {

// The toolkit's engines and services: screen, keyboard hooks, forms, reader, menus.
void ResetToolkit();
// The program's own state: record table, main screen, search, export, sort keys.
void ResetProgramState();
// The colours that start-up hands to the menus and the line reader.
void SetToolkitColours(bool monochrome);
// Binds the printer channel for the rest of the run.
void BindPrinter();

}  // namespace velt
