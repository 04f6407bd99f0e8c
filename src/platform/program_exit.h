// Ending the program from anywhere: the exception carries the exit code and the
// console lines to show once the terminal is restored. main() catches it.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramExit {
    int code = 0;
    std::vector<std::string> lines;  // code page 437 text, shown after the terminal is restored
    // The program's own screen stays on show (the terminal is still restored).
    bool keepScreen = false;
    // A signal ends the program (a hangup, a termination, an interrupt sent
    // by another process, or another signal that only ends it): the
    // session's unsaved changes are kept first, and once the terminal is
    // restored the process ends of that signal.
    int signal = 0;
};

}  // namespace platform
