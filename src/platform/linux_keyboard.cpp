#include "platform/linux_keyboard.h"

#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/end_signal.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"

namespace platform {
namespace {

constexpr char CtrlC = 3;

// Milliseconds until a time, rounded up so that a wait never ends before it.
int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// An end that a signal asked for (end_signal.h) ends the wait, and every
// wait after it: keys typed meanwhile are not acted on.
void EndIfAsked() {
    if (const int sig = PendingEndSignal()) throw ProgramExit{128 + sig, {}, false, sig};
}

}  // namespace

LinuxKeyboard::LinuxKeyboard(LinuxTerminal& terminal)
    : terminal_(terminal),
      decoder_(IsUtf8Charset(terminal.Charset()) ? TypedCharset::Utf8 : TypedCharset::Locale) {
    terminal_.Select();
    // The entry's modified keys, then its standard ones, each instead of
    // what the same bytes meant before.
    auto learn = [this](const char* capability, InputEvent event) {
        const char* bytes = tigetstr(capability);
        if (bytes == nullptr || bytes == reinterpret_cast<const char*>(-1)) return;
        decoder_.AddSequence(bytes, event);
    };
    for (const ExtendedKeyName& name : ExtendedKeyNames()) {
        learn(name.capability, InputEvent::Extended(name.scan));
    }
    for (const TerminfoKey& key : TerminfoKeys()) learn(key.capability, key.event);
    AskTerminal();
}

LinuxKeyboard::~LinuxKeyboard() {
    terminal_.AwaitAnswersWith({});
}

// The answers come in among the keys, through the same decoder: a key typed
// meanwhile stays for the program, and an answer late for the start is
// dropped when it comes, as every answer that is no key. The round trip
// overlaps the load of the database.
void LinuxKeyboard::AskTerminal() {
    const std::string questions = terminal_.Questions();
    if (questions.empty()) return;
    terminal_.Ask(questions);
    asking_ = true;
    answersDue_ = Clock::now() + AnswerDelay;
    terminal_.AwaitAnswersWith([this] { TakeAnswers(); });
}

void LinuxKeyboard::TakeAnswers() {
    auto last = [this] {
        return std::any_of(answers_.begin(), answers_.end(), [](const TerminalReport& r) {
            return r.kind == TerminalReport::Kind::Attributes;
        });
    };
    while (!last()) {
        pollfd fd{terminal_.InputFd(), POLLIN, 0};
        const int r = ::poll(&fd, 1, MillisecondsUntil(answersDue_));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !ReadReady()) break;
    }
    asking_ = false;
    terminal_.TakeAnswers(std::exchange(answers_, {}));
}

void LinuxKeyboard::DropWhileTooSmall() {
    if (!terminal_.TooSmall()) return;
    pending_.clear();
    decoded_.clear();
    if (decoder_.Holding()) decoder_.Flush(decoded_);
    decoded_.clear();
    decoder_.TakeReports();
}

bool LinuxKeyboard::ReadReady() {
    char bytes[4096];
    const ssize_t n = ::read(terminal_.InputFd(), bytes, sizeof bytes);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    // The terminal's interrupt character is Ctrl-C's key, whichever it is.
    if (const int intr = terminal_.InterruptCharacter(); intr >= 0 && intr != CtrlC) {
        std::replace(bytes, bytes + n, static_cast<char>(intr), CtrlC);
    }
    decoded_.clear();
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded_);
    pending_.insert(pending_.end(), decoded_.begin(), decoded_.end());
    for (const TerminalReport& report : decoder_.TakeReports()) {
        if (asking_) answers_.push_back(report);
    }
    if (decoder_.Holding()) heldUntil_ = Clock::now() + EscapeDelay;
    DropWhileTooSmall();
    return true;
}

void LinuxKeyboard::FlushLate() {
    if (!decoder_.Holding() || Clock::now() < heldUntil_) return;
    decoded_.clear();
    decoder_.Flush(decoded_);
    pending_.insert(pending_.end(), decoded_.begin(), decoded_.end());
    decoder_.TakeReports();
}

std::optional<InputEvent> LinuxKeyboard::Poll(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    terminal_.AwaitAnswers();
    for (;;) {
        if (!terminal_.IsOpen()) return std::nullopt;
        EndIfAsked();
        // A resize, or the return from Ctrl-Z, that a signal handler noted.
        terminal_.ServiceSignals();
        FlushLate();
        DropWhileTooSmall();
        if (!pending_.empty()) {
            const InputEvent e = pending_.front();
            pending_.pop_front();
            return e;
        }
        // Held bytes wait for the rest of their sequence, however short the
        // wait asked for.
        int wait = -1;
        if (decoder_.Holding()) {
            wait = MillisecondsUntil(heldUntil_);
        } else if (timeoutMs >= 0) {
            wait = MillisecondsUntil(deadline);
        }
        // A descriptor that is -1 is left out by poll.
        pollfd fds[3] = {{terminal_.InputFd(), POLLIN, 0},
                         {EndSignalWakeFd(), POLLIN, 0},
                         {WaitingSignalsFd(), POLLIN, 0}};
        const int r = ::poll(fds, 3, wait);
        if (r < 0) {
            // A signal: a resize or the return from Ctrl-Z, seen above.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) {
            if (decoder_.Holding()) continue;
            return std::nullopt;
        }
        // A blocked signal: an end noted or a redraw asked for, seen above.
        if (fds[2].revents != 0) ReadWaitingSignals();
        // The wake of an asked end, seen above.
        if (fds[0].revents == 0) continue;
        if (!ReadReady()) {
            // The terminal has hung up, and no SIGHUP came (the descriptor is
            // not the controlling terminal, or the signal is ignored): end as
            // the hang-up would, unsaved changes kept, rather than spin.
            std::raise(SIGHUP);
            EndIfAsked();
            throw ProgramExit{1, {"The terminal has hung up."}, false, SIGHUP};
        }
    }
}

bool LinuxKeyboard::Waiting() {
    if (PendingEndSignal()) return true;  // the next Poll ends the program
    terminal_.AwaitAnswers();
    FlushLate();
    DropWhileTooSmall();
    if (!pending_.empty()) return true;
    if (!terminal_.IsOpen()) return false;
    pollfd fd{terminal_.InputFd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) ReadReady();
    // Held bytes are a key already, whichever one they turn out to be.
    return !pending_.empty() || decoder_.Holding();
}

}  // namespace platform
