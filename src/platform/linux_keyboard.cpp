#include "platform/linux_keyboard.h"

#include <curses.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "platform/program_exit.h"

namespace platform {

LinuxKeyboard::LinuxKeyboard(LinuxTerminal& terminal) : terminal_(terminal) {
    terminal_.Select();
    // The terminfo entry's own names for the modified keys, where it has them;
    // ncurses numbers such keys as it loads the entry.
    for (const ExtendedKeyName& name : ExtendedKeyNames()) {
        const char* bytes = tigetstr(name.capability);
        if (bytes == nullptr || bytes == reinterpret_cast<const char*>(-1)) continue;
        const int code = key_defined(bytes);
        if (code > 0) decoder_.AddKey(code, name.scan);
    }
    int index = 0;
    for (const ExtraSequence& extra : ExtraSequences()) {
        const std::string bytes(extra.bytes);
        // A sequence the terminal already names keeps its name: a standard
        // key code decodes through the fixed table, and one that ncurses gave
        // an extended name of the entry (the console's kcbt2) means what the
        // sequence means. -1: it is the prefix of a longer key, left alone.
        const int code = key_defined(bytes.c_str());
        if (code == 0) {
            define_key(bytes.c_str(), ExtraKeyCodeBase + index);
        } else if (code > KEY_MAX) {
            decoder_.AddKey(code, extra.scan);
        }
        ++index;
    }
}

std::size_t LinuxKeyboard::Drain() {
    terminal_.Select();
    WINDOW* win = terminal_.Window();
    wtimeout(win, 0);
    burst_.clear();
    std::size_t items = 0;
    for (;;) {
        wint_t ch = 0;
        const int r = wget_wch(win, &ch);
        if (r == ERR) break;
        ++items;
        if (r == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                terminal_.Redraw();
                continue;
            }
            if (ch == KEY_MOUSE) {
                MEVENT ev;
                if (getmouse(&ev) == OK) {
                    burst_.push_back(CursesInput::Mouse(ev.x, ev.y, ev.bstate));
                }
                continue;
            }
            burst_.push_back(CursesInput::Key(static_cast<int>(ch)));
        } else {
            burst_.push_back(CursesInput::Char(static_cast<char32_t>(ch)));
        }
    }
    decoded_.clear();
    decoder_.Decode(burst_, decoded_);
    pending_.insert(pending_.end(), decoded_.begin(), decoded_.end());
    return items;
}

std::optional<InputEvent> LinuxKeyboard::Poll(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    bool hangUp = false;
    for (;;) {
        if (!terminal_.IsOpen()) return std::nullopt;
        terminal_.ServiceSignals();
        // Also what ncurses holds already, and a resize that its signal
        // handler noted while the program was busy (it answers that with
        // KEY_RESIZE on the next read, not by making the terminal readable).
        const std::size_t got = pending_.empty() ? Drain() : 0;
        if (!pending_.empty()) {
            const InputEvent e = pending_.front();
            pending_.pop_front();
            return e;
        }
        if (hangUp && got == 0) {
            // The terminal has hung up, and no SIGHUP ended the program (the
            // descriptor is not the controlling terminal, or the signal is
            // ignored): end it as the hang-up would, rather than spin.
            std::raise(SIGHUP);
            throw ProgramExit{1, {"The terminal has hung up."}, false};
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fd{terminal_.InputFd(), POLLIN, 0};
        const int r = ::poll(&fd, 1, wait);
        if (r < 0) {
            // A signal: a resize or the return from Ctrl-Z, seen above.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) return std::nullopt;
        // A byte that is no character (not UTF-8) is swallowed by ncurses and
        // gives nothing; only a hang-up with nothing to read ends the wait.
        hangUp = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
}

bool LinuxKeyboard::Waiting() {
    if (!pending_.empty()) return true;
    if (!terminal_.IsOpen()) return false;
    pollfd fd{terminal_.InputFd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) Drain();
    return !pending_.empty();
}

}  // namespace platform
