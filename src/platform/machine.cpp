#include "platform/machine.h"

#include <cstdlib>

namespace platform {
namespace {
Machine* installed = nullptr;
}

Machine& TheMachine() {
    if (!installed) std::abort();  // a programming error: nothing may run before a machine exists
    return *installed;
}

void InstallMachine(Machine* machine) {
    installed = machine;
}

void PresentScreen(Machine& m) {
    if (m.terminal) m.terminal->Present(m.screen);
}

void PresentScreen() {
    PresentScreen(TheMachine());
}

void WriteConsoleLine(Machine& m, std::string_view line) {
    m.consoleLines.emplace_back(line);
    if (m.terminal) m.terminal->WriteConsoleLine(line);
}

void WriteConsoleLine(std::string_view line) {
    WriteConsoleLine(TheMachine(), line);
}

}  // namespace platform
