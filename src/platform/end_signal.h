// A hangup, a termination or an interrupt sent by another process does not
// end the program in its handler: the handler notes the signal and wakes the
// key wait, which ends the program by throwing ProgramExit with the signal,
// so that the session's unsaved changes can be kept through the ordinary
// writers first. A second such signal, or the program not ending within the
// time limit, ends it at once of the first one (the terminal restored, as by
// every other signal that ends it). The other signals that only end the
// program (SIGUSR1, SIGUSR2, SIGPIPE, the real-time ones and the rest) are
// blocked and wait for the key wait, which reads them from their descriptor
// and ends the program of them the same way. Implemented with the signal
// handlers, in linux_machine.cpp.
#pragma once

namespace platform {

// The signal noted, or 0.
int PendingEndSignal();

// Readable once a signal is noted; -1 before the signals are taken.
int EndSignalWakeFd();

// Readable while blocked signals wait to be read; -1 before the signals are
// taken, or where the system has no such descriptor (each signal then has a
// handler of its own, as the asked ends do).
int WaitingSignalsFd();
// Reads the signals that wait: the first whose action is still the default
// one is noted as an asked end; one ignored when the program started (nohup)
// stays ignored; SIGCONT and SIGWINCH ask the terminal for a redraw.
void ReadWaitingSignals();

// The seconds that the program has after the signal to end on its own.
inline constexpr unsigned EndSignalTimeLimit = 5;
// For tests: another limit, from the next signal on.
void SetEndSignalTimeLimit(unsigned seconds);

// The end of the program of that signal, with the action it had before the
// program took it; returns only where that action does not end the process
// (the signal is ignored, as under nohup).
void EndBySignal(int signal);

}  // namespace platform
