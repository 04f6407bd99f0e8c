#include "platform/linux_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/end_signal.h"
#include "platform/file_read_write.h"
#include "platform/program_exit.h"

namespace platform {
namespace {

LinuxMachine* g_machine = nullptr;
struct sigaction g_previous[NSIG];

// Every signal whose default action ends the process: the terminal is
// restored first. SIGXFSZ is ignored instead (TakeSignals), so that a file
// grown past `ulimit -f` fails to write like a full disk.
constexpr int kEndSignals[] = {SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGPWR,   SIGXCPU,
                               SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The ends that the program is asked for, and sees through before it ends
// (end_signal.h): a hangup, a logout's termination, an interrupt from
// another process (Ctrl-C at the terminal is a key).
constexpr int kAskedEnds[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_asked = 0;  // the asked end noted, or 0
volatile sig_atomic_t g_limit = EndSignalTimeLimit;
int g_wake[2] = {-1, -1};  // the self-pipe that wakes the key wait

std::terminate_handler g_previousTerminate = nullptr;

bool IsCrash(int sig) {
    for (int s : kCrashSignals) {
        if (s == sig) return true;
    }
    return false;
}

// The terminal back, then the signal's own action (the previous handler, or
// the default that ends the process with this signal). A fault raised by the
// processor comes again when the handler returns, now under that action; any
// other signal is raised anew.
void OnEndSignal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    // The time an asked end had is over: it ends now, of its own signal.
    if (sig == SIGALRM && g_asked != 0) sig = g_asked;
    SilenceSpeakerFromSignal();
    LeaveTerminalFromSignal();
    sigaction(sig, &g_previous[sig], nullptr);
    const bool fault = IsCrash(sig) && info != nullptr && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved;
}

// An asked end: noted, the key wait woken, and the time limit set. A second
// one ends the program at once.
void OnAskedEnd(int sig, siginfo_t* info, void* context) {
    if (g_asked != 0 || g_wake[1] < 0) {
        OnEndSignal(g_asked != 0 ? static_cast<int>(g_asked) : sig, info, context);
        return;
    }
    const int saved = errno;
    g_asked = sig;
    alarm(static_cast<unsigned>(g_limit));
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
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
    // call for each of the many signals taken.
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
    // A stack of its own for the handlers, so that a stack overflow still
    // restores the terminal. A sanitizer may have set one already.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        static char alternate[64 * 1024];
        stack_t mine{};
        mine.ss_sp = alternate;
        mine.ss_size = sizeof alternate;
        sigaltstack(&mine, nullptr);
    }
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    for (int sig : kAskedEnds) Take(sig, OnAskedEnd);
    for (int sig : kEndSignals) Take(sig, OnEndSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, OnEndSignal);
    ::signal(SIGXFSZ, SIG_IGN);
    for (int sig : kCrashSignals) Take(sig, OnEndSignal);
    TakeSimple(SIGTSTP, OnStopSignal);
    TakeSimple(SIGCONT, OnContinue);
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
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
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
    if (g_machine == this) {
        g_machine = nullptr;
        InstallMachine(nullptr);
    }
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
    InstallMachine(&machine->machine());
    return machine;
}

void StopLinuxMachine(bool keepScreen) {
    if (g_machine) g_machine->Stop(keepScreen);
}

}  // namespace platform
