#include "platform/linux_machine.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

#include "platform/end_signal.h"
#include "platform/file_read_write.h"
#include "platform/program_exit.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELT_ADDRESS_SANITIZER 1
#endif
#endif

namespace platform {
namespace {

LinuxMachine* g_machine = nullptr;
struct sigaction g_previous[NSIG];

// The signals whose default action ends the process and that only end it:
// blocked for the whole run and read from one descriptor by the key wait
// (ReadWaitingSignals), which ends the program of them as of an asked end.
// Two system calls take them all, where a handler each would take one call
// a signal. A stretch of work outside the key wait (a load, a save, a print;
// a write to a device that does not take its bytes as long as it waits)
// holds them until it is done. SIGCONT and SIGWINCH come the same way, for
// their redraw.
constexpr int kWaitedEnds[] = {SIGUSR1,   SIGUSR2, SIGPWR, SIGPIPE,
                               SIGVTALRM, SIGPROF, SIGIO,  SIGSTKFLT};

// The signals that end the program at once, wherever it is, with handlers
// that restore the terminal first: SIGQUIT is the terminal's Ctrl-\, typed
// at a program that does not answer; SIGXCPU comes while it is busy, before
// the limit's SIGKILL; SIGALRM is the time limit of an asked end. SIGXFSZ is
// ignored instead (TakeSignals), so that a file grown past `ulimit -f` fails
// to write like a full disk.
constexpr int kEndSignals[] = {SIGQUIT, SIGXCPU, SIGALRM};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The ends that the program is asked for, and sees through before it ends
// (end_signal.h): a hangup, a logout's termination, an interrupt from
// another process (Ctrl-C at the terminal is a key).
constexpr int kAskedEnds[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_asked = 0;  // the asked end noted, or 0
volatile sig_atomic_t g_limit = EndSignalTimeLimit;
int g_wake[2] = {-1, -1};  // the self-pipe that wakes the key wait
int g_waiting = -1;        // the descriptor of the waited signals

// The signals as the program found them, for the children it starts: the
// mask, once read, and SIGXFSZ's action.
struct StartSignals {
    sigset_t mask;
    bool maskRead = false;
    struct sigaction fileSize {};
};
StartSignals g_start;

std::terminate_handler g_previousTerminate = nullptr;

bool IsCrash(int sig) {
    for (int s : kCrashSignals) {
        if (s == sig) return true;
    }
    return false;
}

// The signal blocked or unblocked (how: SIG_BLOCK, SIG_UNBLOCK), the others
// as they are.
void MaskOnly(int how, int sig) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(how, &only, nullptr);
}

// The terminal back, then the signal's own action (the previous handler, or
// the default that ends the process with this signal). A fault raised by the
// processor comes again when the handler returns, now under that action; any
// other signal is raised anew, unblocked (it may be a waited one, or this
// handler's own).
void OnEndSignal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    // The time an asked end had is over: it ends now, of its own signal.
    if (sig == SIGALRM && g_asked != 0) sig = g_asked;
    SilenceSpeakerFromSignal();
    LeaveTerminalFromSignal();
    sigaction(sig, &g_previous[sig], nullptr);
    const bool fault = IsCrash(sig) && info != nullptr && info->si_code > 0;
    if (!fault) {
        MaskOnly(SIG_UNBLOCK, sig);
        raise(sig);
    }
    errno = saved;
}

// An end noted: the time limit set and the key wait woken.
void NoteAskedEnd(int sig) {
    g_asked = sig;
    alarm(static_cast<unsigned>(g_limit));
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

// An asked end: noted. A second one ends the program at once.
void OnAskedEnd(int sig, siginfo_t* info, void* context) {
    if (g_asked != 0 || g_wake[1] < 0) {
        OnEndSignal(g_asked != 0 ? static_cast<int>(g_asked) : sig, info, context);
        return;
    }
    const int saved = errno;
    NoteAskedEnd(sig);
    errno = saved;
}

// Ctrl-Z: out of the program's screen and modes, stop, and back on SIGCONT.
void OnStopSignal(int) {
    const int saved = errno;
    SilenceSpeakerFromSignal();
    LeaveTerminalFromSignal();
    struct sigaction ours {};
    sigaction(SIGTSTP, nullptr, &ours);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, nullptr);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, &before);
    raise(SIGTSTP);  // the process stops here until it is continued
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    ReenterTerminalFromSignal();
    errno = saved;
}

// Continued after a stop that did not come through Ctrl-Z (kill -STOP).
void OnContinue(int) {
    RequestRedrawFromSignal();
}

void Take(int sig, void (*handler)(int, siginfo_t*, void*)) {
    // Set at once, the previous action read back in the same call: one system
    // call for each signal taken.
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(sig, &action, &previous);
    // A signal that the user had ignored (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN && !IsCrash(sig)) {
        sigaction(sig, &previous, nullptr);
        return;
    }
    g_previous[sig] = previous;
}

// Taken only from the default action; set at once and the previous one
// read back, and put back in the rare case that it was another.
void TakeSimple(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(sig, &action, &previous);
    if (previous.sa_handler != SIG_DFL) sigaction(sig, &previous, nullptr);
}

sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kWaitedEnds) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    return set;
}

// The waited signals blocked and their descriptor opened. One that was
// blocked when the program started stays with whoever blocked it: it is not
// read. False, with the mask as it was, where the system has no such
// descriptor to give.
bool BlockWaitedSignals() {
    sigset_t set = WaitedSignals();
    g_start.maskRead = sigprocmask(SIG_BLOCK, &set, &g_start.mask) == 0;
    if (!g_start.maskRead) return false;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&g_start.mask, sig) == 1) sigdelset(&set, sig);
    }
    g_waiting = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (g_waiting >= 0) return true;
    sigprocmask(SIG_SETMASK, &g_start.mask, nullptr);
    return false;
}

// Without the descriptor, every waited signal has a handler of its own,
// which notes it as an asked end; the terminal takes SIGWINCH.
void TakeWaitedSignalsOneByOne() {
    for (int sig : kWaitedEnds) Take(sig, OnAskedEnd);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnAskedEnd);
    TakeSimple(SIGCONT, OnContinue);
}

// A waited signal whose action is not the default: ignored when the program
// started (nohup), or a handler that a library set since. It is given to
// that action, unblocked for it alone.
void PassOn(int sig) {
    raise(sig);
    MaskOnly(SIG_UNBLOCK, sig);
    MaskOnly(SIG_BLOCK, sig);
}

// A waited signal, read: the program ends of it only while its action is
// still the default one, which ends the process.
void TakeWaitedSignal(int sig) {
    if (sig == SIGCONT || sig == SIGWINCH) {
        RequestRedrawFromSignal();
        return;
    }
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) return;
    if (now.sa_handler != SIG_DFL) {
        PassOn(sig);
    } else if (g_asked == 0) {
        NoteAskedEnd(sig);
    }
}

// A child of the program (a library's helper, started by fork) begins with
// the signals as the program found them: its mask, and SIGXFSZ's action.
// The handlers go at its exec.
void GiveChildTheStartSignals() {
    sigaction(SIGXFSZ, &g_start.fileSize, nullptr);
    if (g_start.maskRead) sigprocmask(SIG_SETMASK, &g_start.mask, nullptr);
}

// A stack of its own for the handlers, so that a stack overflow still
// restores the terminal. exec leaves a process without one; only a
// sanitizer's runtime, which starts before main, may have set one already.
void TakeAlternateStack() {
#if defined(__SANITIZE_ADDRESS__) || defined(VELT_ADDRESS_SANITIZER)
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
#endif
    static char alternate[64 * 1024];
    stack_t mine{};
    mine.ss_sp = alternate;
    mine.ss_size = sizeof alternate;
    sigaltstack(&mine, nullptr);
}

void OnTerminate() {
    // Before the runtime prints what was thrown, so that the message lands
    // on the user's screen rather than in the alternate one.
    StopLinuxMachine();
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

// tmux and GNU screen say so in the environment of what runs inside them.
std::string Multiplexer() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("TMUX")) return "tmux";
    if (set("STY")) return "screen";
    return {};
}

void TakeSignals() {
    static bool taken = false;
    if (taken) return;
    taken = true;
    TakeAlternateStack();
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    if (!BlockWaitedSignals()) TakeWaitedSignalsOneByOne();
    for (int sig : kAskedEnds) Take(sig, OnAskedEnd);
    for (int sig : kEndSignals) Take(sig, OnEndSignal);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_start.fileSize);
    for (int sig : kCrashSignals) Take(sig, OnEndSignal);
    TakeSimple(SIGTSTP, OnStopSignal);
    pthread_atfork(nullptr, nullptr, GiveChildTheStartSignals);
    g_previousTerminate = std::set_terminate(OnTerminate);
    std::atexit([] { StopLinuxMachine(); });
}

}  // namespace

int PendingEndSignal() {
    return g_asked;
}

int EndSignalWakeFd() {
    return g_wake[0];
}

int WaitingSignalsFd() {
    return g_waiting;
}

void ReadWaitingSignals() {
    if (g_waiting < 0) return;
    signalfd_siginfo infos[8];
    for (;;) {
        const ssize_t n = ::read(g_waiting, infos, sizeof infos);
        if (n <= 0) return;
        const std::size_t count = static_cast<std::size_t>(n) / sizeof infos[0];
        for (std::size_t i = 0; i < count; ++i) {
            TakeWaitedSignal(static_cast<int>(infos[i].ssi_signo));
        }
        if (count < std::size(infos)) return;
    }
}

void SetEndSignalTimeLimit(unsigned seconds) {
    g_limit = static_cast<sig_atomic_t>(seconds);
}

void EndBySignal(int sig) {
    if (sig <= 0 || sig >= NSIG) return;
    alarm(0);
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN) return;
    sigaction(sig, &g_previous[sig], nullptr);
    if (g_previous[sig].sa_handler == SIG_IGN) return;
    MaskOnly(SIG_UNBLOCK, sig);
    raise(sig);
}

LinuxMachine::LinuxMachine(int inFd, int outFd, const char* terminalType,
                           std::string startDirectory)
    : terminal_(terminalType, inFd, outFd),
      keyboard_(terminal_),
      speaker_(&terminal_, ConsoleToneDevice(outFd)) {
    machine_.terminal = &terminal_;
    machine_.keyboard = &keyboard_;
    machine_.speaker = &speaker_;
    machine_.clock = &clock_;
    machine_.printer = &printer_;
    machine_.memory = &memory_;
    machine_.files = std::make_unique<DosFiles>(std::move(startDirectory));
    machine_.multiplexer = Multiplexer();
}

LinuxMachine::~LinuxMachine() {
    Stop();
    if (g_machine == this) g_machine = nullptr;
}

void LinuxMachine::Stop(bool keepScreen) {
    terminal_.Close(keepScreen);
}

std::unique_ptr<LinuxMachine> StartLinuxMachine(std::string startDirectory) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        throw ProgramExit{1, {"Veltaro must be started in a terminal."}, false};
    }
    TakeSignals();
    auto machine = std::make_unique<LinuxMachine>(STDIN_FILENO, STDOUT_FILENO, nullptr,
                                                  std::move(startDirectory));
    g_machine = machine.get();
    return machine;
}

void StopLinuxMachine(bool keepScreen) {
    if (g_machine) g_machine->Stop(keepScreen);
}

}  // namespace platform
