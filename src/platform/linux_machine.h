// The real machine: the Linux terminal, its keyboard and mouse, the speaker,
// the system clock, the memory gauge, the printer port and the file system.
//
//     int main(int argc, char** argv) {
//         try {
//             auto machine = platform::StartLinuxMachine(startDirectory);
//             ... run the program on machine->machine() ...
//             machine->Stop();
//             return 0;
//         } catch (const platform::ProgramExit& e) {
//             platform::StopLinuxMachine(e.keepScreen);
//             print e.lines through values::Cp437ToUtf8, one a line;
//             platform::EndBySignal(e.signal);
//             return e.code;
//         }
//     }
//
// The terminal is put back on every way out: Stop or StopLinuxMachine, the
// machine's destructor, exit(), an uncaught exception, SIGQUIT, SIGXCPU,
// SIGALRM and the crash signals (the program then dies of the same signal,
// so its exit status shows it). SIGINT, SIGTERM and SIGHUP, and the other
// signals that only end the program (SIGUSR1, SIGPIPE, the real-time ones
// …), which stay blocked until the key wait reads them, end the program from
// its key wait (end_signal.h): catch the ProgramExit, stop the machine and
// call EndBySignal(e.signal). Ctrl-C is a key; Ctrl-Z leaves the program's
// screen and the terminal modes and comes back to them on fg. A child that
// a library starts by fork begins with the signals as the program found
// them.
#pragma once

#include <memory>
#include <string>

#include "platform/linux_clock.h"
#include "platform/linux_keyboard.h"
#include "platform/linux_memory.h"
#include "platform/linux_printer.h"
#include "platform/linux_speaker.h"
#include "platform/linux_terminal.h"
#include "platform/machine.h"

namespace platform {

class LinuxMachine {
  public:
    // Use StartLinuxMachine.
    LinuxMachine(int inFd, int outFd, const char* terminalType, std::string startDirectory);
    ~LinuxMachine();
    LinuxMachine(const LinuxMachine&) = delete;
    LinuxMachine& operator=(const LinuxMachine&) = delete;

    Machine& machine() { return machine_; }
    LinuxTerminal& terminal() { return terminal_; }

    // Leaves the program's screen and puts the terminal back as it was found;
    // keepScreen prints the last screen on the normal one first. The machine
    // stays installed, but shows and reads nothing more. Safe to call again.
    void Stop(bool keepScreen = false);

  private:
    LinuxTerminal terminal_;
    LinuxKeyboard keyboard_;
    LinuxSpeaker speaker_;
    LinuxClock clock_;
    LinuxMemory memory_;
    NoPrinter printer_;
    Machine machine_;
};

// Builds the machine on the process's terminal (standard input and output),
// with startDirectory (a Linux directory) as the start directory, and takes
// over the signals. Throws ProgramExit (code 1, with
// a line saying why) when standard input or output is no terminal or the
// terminal type is unknown or not set.
std::unique_ptr<LinuxMachine> StartLinuxMachine(std::string startDirectory);

// Stop() of the machine that StartLinuxMachine built, if it still exists.
void StopLinuxMachine(bool keepScreen = false);

}  // namespace platform
