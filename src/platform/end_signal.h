// A hangup, a termination or an interrupt sent by another process does not
// end the program in its handler: the handler notes the signal and wakes the
// key wait, which ends the program by throwing ProgramExit with the signal,
// so that the session's unsaved changes can be kept through the ordinary
// writers first. A second such signal, or the program not ending within the
// time limit, ends it at once of the first one (the terminal restored, as by
// every other signal that ends it). Implemented with the signal handlers, in
// linux_machine.cpp.
#pragma once

namespace platform {

// The signal noted, or 0.
int PendingEndSignal();

// Readable once a signal is noted; -1 before the signals are taken.
int EndSignalWakeFd();

// The seconds that the program has after the signal to end on its own.
inline constexpr unsigned EndSignalTimeLimit = 5;
// For tests: another limit, from the next signal on.
void SetEndSignalTimeLimit(unsigned seconds);

// The end of the program of that signal, with the action it had before the
// program took it; returns only where that action does not end the process
// (the signal is ignored, as under nohup).
void EndBySignal(int signal);

}  // namespace platform
