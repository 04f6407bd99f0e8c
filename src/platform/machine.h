// The machine the program runs on, as one set of parts. main() builds the real
// one from the Linux terminal and file system; tests build a headless one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/dos_files.h"
#include "platform/key_source.h"
#include "platform/memory.h"
#include "platform/printer.h"
#include "platform/speaker.h"
#include "platform/wall_clock.h"

namespace platform {

// Shows the grid on a real display. Only changed cells leave the process.
class Terminal {
  public:
    virtual ~Terminal() = default;
    virtual void Present(const Screen& screen) = 0;
    // A console line (code page 437) for the user to read on the terminal's
    // own screen, outside the program's.
    virtual void WriteConsoleLine(std::string_view line) = 0;
};

struct Machine {
    Screen screen;
    Terminal* terminal = nullptr;  // none when headless
    Keyboard* keyboard = nullptr;
    Speaker* speaker = nullptr;
    Clock* clock = nullptr;
    PrinterPort* printer = nullptr;
    Memory* memory = nullptr;
    std::unique_ptr<DosFiles> files;
    // Opens the printer channel for the rest of the run (start-up does so
    // once the main screen is up); none leaves the printer as it is.
    std::function<void()> bindPrinter;
    // Linux folders that hold the program's own files, in the order they are
    // tried when the start directory lacks one (the help file): beside the
    // executable, then where it was installed; absolute, without "." or ".."
    // names, as they are shown in reports. None when headless.
    std::vector<std::string> installedFileDirectories;
    // Every console line of the run, as WriteConsoleLine got it.
    std::vector<std::string> consoleLines;
    // The terminal multiplexer the program runs inside ("tmux", "screen"), or
    // none: through one, Alt may come as a character with its eighth bit set.
    std::string multiplexer;
};

// Shows the grid now, if there is a display.
void PresentScreen(Machine& m);

// A console line of the start (a refused parameter, a report of the
// database's load): noted in the machine and handed to the display, which
// shows it where it stays readable.
void WriteConsoleLine(Machine& m, std::string_view line);

}  // namespace platform
