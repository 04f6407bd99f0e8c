/*
 * Reports the printer as not ready when the machine has none.
 */
#include "ui/devices.h"

#include "ui/toolkit.h"

namespace ui {

bool PrinterReady(Toolkit& tk) {
    platform::PrinterPort* printer = tk.machine.printer;
    return printer && printer->Ready();
}

}  // namespace ui
