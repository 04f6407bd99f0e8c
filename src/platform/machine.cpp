/*
 * Forwards the grid and console lines to the terminal, if any.
 */
#include "platform/machine.h"

namespace platform {
void PresentScreen(Machine& m) {
    if (m.terminal) m.terminal->Present(m.screen);
}

void WriteConsoleLine(Machine& m, std::string_view line) {
    // Noted even when headless, as an owned copy of the view.
    m.consoleLines.emplace_back(line);
    if (m.terminal) m.terminal->WriteConsoleLine(line);
}

}  // namespace platform
