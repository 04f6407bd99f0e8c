/*
 * Reports the printer as not ready when the machine has none.
 */
#include "ui/devices.h"

#include "platform/machine.h"

namespace ui {

bool PrinterReady() {
    platform::PrinterPort* printer = platform::TheMachine().printer;
    return printer && printer->Ready();
}

}  // namespace ui
