// Measures a full-screen program from outside, as its terminal sees it: the
// program runs on a pseudo-terminal of its own, keys go in as the terminal
// would send them, and every byte it writes back is counted.
//
//     velt_ptymeter [SETTING | STEP]... -- COMMAND [ARGUMENT]...
//
// Settings:
//   -C DIR            run the command in DIR
//   --term NAME       its TERM, and the terminfo entry the keys come from
//                     (default xterm-256color)
//   --size COLSxROWS  the window (default 80x25)
//   --ready TEXT      the first screen is complete once it shows TEXT
//                     (repeatable; default: the first wait for input)
//   --quit KEYS       the keys that end the program (default: SIGTERM)
//   --starts N        start the program N times, measuring only the first
//                     screen, each run ended by the quit keys; then the steps
//                     on a run of their own
//   --show            print the screen after each step, as the terminal shows it
//   --dump            print the bytes of the first screen and of each key,
//                     escaped
//   --syscalls        count the system calls of the start and of each --key
//                     with strace(1): the start traced from the exec to the
//                     first screen, each key for that key alone
//   --silent          the terminal answers no question; by default it answers
//                     as stock xterm does its attributes (DA1), the private
//                     modes asked of it (DECRQM: known, reset) and its palette
//                     entries (OSC 4)
//
// Steps, done in the order given:
//   --key KEYS        measure each key
//   --send KEYS       press the keys, measuring nothing
//   --ticks N         measure N clock ticks
//   --idle SECONDS    measure what waiting costs
//   --latency KEYS:N  press the keys round and round, N presses in all, and
//                     time each from the key to its last byte
//
// KEYS: names separated by commas, each with an optional *COUNT: down, up,
// left, right, home, end, pgup, pgdn, ins, del, f1..f12, btab, enter, tab, esc,
// bs, space, comma, alt-X, ctrl-X, or a single character.
//
// A key is done when the program has read it, sleeps waiting for input
// again, and every byte it has written since has come out of the terminal.
// Those facts come from /proc, not from a quiet spell, so a slow machine
// cannot cut a burst short. A program that writes elsewhere too (a file it
// saves) never balances its written bytes against the terminal's; then a
// quiet spell of 200 ms after it sleeps ends the burst, and the line says
// quiet=1. The process watched is the one started: COMMAND must be the
// program itself or a shell that execs it, not a wrapper that forks.
//
// The clock: a program that shows the time writes at every second. Keys are
// pressed only early in a second, right after the tick, so that no tick is
// counted in a key; a key that ran past the next second all the same says
// tick=1, and the latency leaves it out. A program that wrote nothing in the
// wait for a tick shows no seconds: from then on its keys go at once.
//
// Output, one line per measurement (bytes: what the terminal received;
// writes: the program's write calls; cpu: its own time on a CPU):
//   start ms=... cpu_ms=... bytes=... writes=... [syscalls=... terminal_writes=...
//                                  terminal_reads=...]
//                                  spawn to the first screen; syscalls: from
//                                  the exec to the wait for the first key,
//                                  that wait left out (tick=1: a clock tick
//                                  may be among them); terminal_writes: those
//                                  of them that wrote to the terminal;
//                                  terminal_reads: its reads of the terminal
//                                  and waits on it, as many as the pieces its
//                                  answers came in
//   run=N start ...                                 each of --starts
//   starts runs=N median_ms=... min_ms=... max_ms=...
//   key name=... bytes=... writes=... us=... cpu_us=... [syscalls=...]
//                                  us: from the key to its last byte;
//                                  syscalls: from the return of the wait the
//                                  key ends to the next wait, that included
//   send keys=...
//   tick bytes=... writes=... at=HH:MM:SS.mmm
//   idle s=... cpu_us=... cpu_ticks_ms=... wakeups=... bytes=...
//                                  cpu_ticks_ms: the kernel's coarse utime +
//                                  stime; wakeups: times it went to sleep
//   latency keys=... n=... median_us=... p90_us=... min_us=... max_us=...
//           mean_bytes=...
//   rss hwm_kib=... maxrss_kib=... anon_kib=... file_kib=...
//                                  hwm: VmHWM, watched until the end;
//                                  maxrss: wait4's, which also counts this
//                                  meter's pages in the child before exec
//   exit status=... (or signal=...) alternate=0|1
//                                  alternate: left in the alternate screen
// With --show each is followed by "screen" and the terminal's rows.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "values/utf8.h"

// From ncurses' terminfo layer; declared here rather than through its
// headers, whose macros (lines, columns, tab, ...) would take over ordinary
// names in this file.
extern "C" int setupterm(const char* term, int fd, int* errret);
extern "C" char* tigetstr(const char* capname);

namespace {

using SteadyClock = std::chrono::steady_clock;

double Milliseconds(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
double Microseconds(SteadyClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// ---------------------------------------------------------------------------
// Keys

std::string Capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

struct NamedKey {
    const char* name;
    const char* capability;  // terminfo, or nullptr
    const char* fallback;    // xterm's bytes when the entry lacks the key
};

constexpr NamedKey kNamedKeys[] = {
    {"down", "kcud1", "\033OB"},  {"up", "kcuu1", "\033OA"},   {"left", "kcub1", "\033OD"},
    {"right", "kcuf1", "\033OC"}, {"home", "khome", "\033OH"}, {"end", "kend", "\033OF"},
    {"pgup", "kpp", "\033[5~"},   {"pgdn", "knp", "\033[6~"},  {"ins", "kich1", "\033[2~"},
    {"del", "kdch1", "\033[3~"},  {"btab", "kcbt", "\033[Z"},  {"bs", "kbs", "\177"},
    {"f1", "kf1", "\033OP"},      {"f2", "kf2", "\033OQ"},     {"f3", "kf3", "\033OR"},
    {"f4", "kf4", "\033OS"},      {"f5", "kf5", "\033[15~"},   {"f6", "kf6", "\033[17~"},
    {"f7", "kf7", "\033[18~"},    {"f8", "kf8", "\033[19~"},   {"f9", "kf9", "\033[20~"},
    {"f10", "kf10", "\033[21~"},  {"f11", "kf11", "\033[23~"}, {"f12", "kf12", "\033[24~"},
    {"enter", nullptr, "\r"},     {"tab", nullptr, "\t"},      {"esc", nullptr, "\033"},
    {"space", nullptr, " "},      {"comma", nullptr, ","},
};

struct Key {
    std::string name;
    std::string bytes;
};

Key KeyNamed(const std::string& name) {
    for (const NamedKey& k : kNamedKeys) {
        if (name != k.name) continue;
        std::string bytes = k.capability ? Capability(k.capability) : std::string();
        return {name, bytes.empty() ? std::string(k.fallback) : bytes};
    }
    if (name.size() == 1) return {name, name};
    if (name.size() == 5 && name.compare(0, 4, "alt-") == 0) {
        return {name, std::string("\033") + name[4]};
    }
    if (name.size() == 6 && name.compare(0, 5, "ctrl-") == 0) {
        const char c = name[5];
        if (c >= '@' && c <= '_') return {name, std::string(1, static_cast<char>(c - '@'))};
        if (c >= 'a' && c <= 'z') return {name, std::string(1, static_cast<char>(c - 'a' + 1))};
    }
    Fail("unknown key: " + name);
}

std::vector<Key> ParseKeys(const std::string& list) {
    std::vector<Key> keys;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        int count = 1;
        const std::size_t star = item.find('*', 1);
        if (star != std::string::npos) {
            count = std::atoi(item.c_str() + star + 1);
            item.resize(star);
            if (count < 1) Fail("bad repeat count in " + list);
        }
        const Key key = KeyNamed(item);
        for (int i = 0; i < count; ++i) keys.push_back(key);
    }
    if (keys.empty()) Fail("no keys in '" + list + "'");
    return keys;
}

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\E";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// What the terminal shows: enough of an xterm to follow what ncurses sends it,
// so that "the first screen is complete" can be decided by what is on it.

class TerminalScreen {
  public:
    TerminalScreen(int columns, int rows) : columns_(columns), rows_(rows) {
        main_.assign(static_cast<std::size_t>(columns * rows), U' ');
        alternate_ = main_;
        bottom_ = rows - 1;
    }

    void Feed(const std::string& bytes) {
        for (unsigned char c : bytes) Byte(c);
    }

    std::string Row(int y) const {
        std::string out;
        for (int x = 0; x < columns_; ++x) values::AppendUtf8(out, Cells()[Index(x, y)]);
        return out;
    }

    std::string Text() const {
        std::string out;
        for (int y = 0; y < rows_; ++y) out += Row(y) + "\n";
        return out;
    }

    bool Shows(const std::string& text) const {
        for (int y = 0; y < rows_; ++y) {
            if (Row(y).find(text) != std::string::npos) return true;
        }
        return false;
    }

    bool Alternate() const { return inAlternate_; }

  private:
    enum class State { Ground, Escape, Csi, Osc, OscEscape, Charset };

    std::vector<char32_t>& Cells() { return inAlternate_ ? alternate_ : main_; }
    const std::vector<char32_t>& Cells() const { return inAlternate_ ? alternate_ : main_; }
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * columns_ + x); }

    int Param(std::size_t i, int otherwise) const {
        return i < params_.size() && params_[i] > 0 ? params_[i] : otherwise;
    }

    void ClampCursor() {
        x_ = std::clamp(x_, 0, columns_ - 1);
        y_ = std::clamp(y_, 0, rows_ - 1);
        wrapPending_ = false;
    }

    void ClearCells(int y, int from, int to) {
        for (int x = std::max(from, 0); x < std::min(to, columns_); ++x)
            Cells()[Index(x, y)] = U' ';
    }

    // Lines top..bottom move up by n; blank lines come in at the bottom.
    void ScrollUp(int top, int bottom, int n) {
        for (int i = 0; i < n; ++i) {
            for (int y = top; y < bottom; ++y) {
                std::copy_n(Cells().begin() + static_cast<long>(Index(0, y + 1)), columns_,
                            Cells().begin() + static_cast<long>(Index(0, y)));
            }
            ClearCells(bottom, 0, columns_);
        }
    }

    void ScrollDown(int top, int bottom, int n) {
        for (int i = 0; i < n; ++i) {
            for (int y = bottom; y > top; --y) {
                std::copy_n(Cells().begin() + static_cast<long>(Index(0, y - 1)), columns_,
                            Cells().begin() + static_cast<long>(Index(0, y)));
            }
            ClearCells(top, 0, columns_);
        }
    }

    void LineFeed() {
        wrapPending_ = false;
        if (y_ == bottom_) {
            ScrollUp(top_, bottom_, 1);
        } else if (y_ < rows_ - 1) {
            ++y_;
        }
    }

    void Print(char32_t c) {
        if (charsetGraphics_ && c >= 0x60 && c <= 0x7E) {
            static constexpr char32_t kGraphics[] = {U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±',
                                                     U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
                                                     U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬',
                                                     U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};
            c = kGraphics[c - 0x60];
        }
        if (wrapPending_) {
            x_ = 0;
            LineFeed();
        }
        Cells()[Index(x_, y_)] = c;
        last_ = c;
        if (x_ == columns_ - 1) {
            wrapPending_ = true;
        } else {
            ++x_;
        }
    }

    void Byte(unsigned char c) {
        switch (state_) {
            case State::Ground:
                Ground(c);
                return;
            case State::Escape:
                Escape(c);
                return;
            case State::Csi:
                Csi(c);
                return;
            case State::Osc:
                if (c == 0x07) state_ = State::Ground;
                if (c == 0x1B) state_ = State::OscEscape;
                return;
            case State::OscEscape:
                state_ = c == '\\' ? State::Ground : State::Osc;
                return;
            case State::Charset:
                if (charsetTarget_ == '(') charsetGraphics_ = c == '0';
                state_ = State::Ground;
                return;
        }
    }

    void Ground(unsigned char c) {
        if (utf8Left_ > 0) {
            if ((c & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (c & 0x3F);
                if (--utf8Left_ == 0) Print(utf8_);
                return;
            }
            utf8Left_ = 0;
            Print(U'\uFFFD');
        }
        if (c >= 0xC0 && c < 0xF8) {
            utf8Left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            utf8_ = c & (0x3F >> utf8Left_);
            return;
        }
        if (c >= 0x80) {
            Print(U'\uFFFD');
            return;
        }
        switch (c) {
            case 0x1B:
                state_ = State::Escape;
                return;
            case '\r':
                x_ = 0;
                wrapPending_ = false;
                return;
            case '\n':
            case 0x0B:
            case 0x0C:
                LineFeed();
                return;
            case '\b':
                if (x_ > 0) --x_;
                wrapPending_ = false;
                return;
            case '\t':
                x_ = std::min(columns_ - 1, (x_ / 8 + 1) * 8);
                wrapPending_ = false;
                return;
            default:
                if (c >= 0x20 && c < 0x7F) Print(c);
                return;
        }
    }

    void Escape(unsigned char c) {
        state_ = State::Ground;
        switch (c) {
            case '[':
                state_ = State::Csi;
                params_.assign(1, 0);
                privateMark_ = 0;
                intermediate_ = 0;
                return;
            case ']':
                state_ = State::Osc;
                return;
            case '(':
            case ')':
            case '*':
            case '+':
                charsetTarget_ = static_cast<char>(c);
                state_ = State::Charset;
                return;
            case '7':
                savedX_ = x_;
                savedY_ = y_;
                return;
            case '8':
                x_ = savedX_;
                y_ = savedY_;
                ClampCursor();
                return;
            case 'D':
                LineFeed();
                return;
            case 'E':
                x_ = 0;
                LineFeed();
                return;
            case 'M':
                wrapPending_ = false;
                if (y_ == top_) {
                    ScrollDown(top_, bottom_, 1);
                } else if (y_ > 0) {
                    --y_;
                }
                return;
            case 'c':
                *this = TerminalScreen(columns_, rows_);
                return;
            default:
                return;  // keypad modes, tab stops and the like
        }
    }

    void Csi(unsigned char c) {
        if (c >= '0' && c <= '9') {
            params_.back() = std::min(params_.back() * 10 + (c - '0'), 10000);
            return;
        }
        if (c == ';' || c == ':') {
            params_.push_back(0);
            return;
        }
        if (c >= '<' && c <= '?') {
            privateMark_ = static_cast<char>(c);
            return;
        }
        if (c >= 0x20 && c <= 0x2F) {
            intermediate_ = static_cast<char>(c);
            return;
        }
        state_ = State::Ground;
        if (c < 0x40 || c > 0x7E) return;
        if (privateMark_ == '?') {
            if (c == 'h' || c == 'l') PrivateMode(c == 'h');
            return;
        }
        if (privateMark_ != 0 || intermediate_ != 0) return;  // cursor style, queries
        const int n = Param(0, 1);
        switch (c) {
            case 'A':
                y_ -= n;
                ClampCursor();
                return;
            case 'B':
                y_ += n;
                ClampCursor();
                return;
            case 'C':
                x_ += n;
                ClampCursor();
                return;
            case 'D':
                x_ -= n;
                ClampCursor();
                return;
            case 'E':
                y_ += n;
                x_ = 0;
                ClampCursor();
                return;
            case 'F':
                y_ -= n;
                x_ = 0;
                ClampCursor();
                return;
            case 'G':
            case '`':
                x_ = n - 1;
                ClampCursor();
                return;
            case 'd':
                y_ = n - 1;
                ClampCursor();
                return;
            case 'H':
            case 'f':
                y_ = Param(0, 1) - 1;
                x_ = Param(1, 1) - 1;
                ClampCursor();
                return;
            case 'J':
                EraseDisplay(params_[0]);
                return;
            case 'K':
                EraseLine(params_[0]);
                return;
            case 'X':
                ClearCells(y_, x_, x_ + n);
                wrapPending_ = false;
                return;
            case '@':
                InsertCells(n);
                return;
            case 'P':
                DeleteCells(n);
                return;
            case 'L':
                if (y_ >= top_ && y_ <= bottom_)
                    ScrollDown(y_, bottom_, std::min(n, bottom_ - y_ + 1));
                x_ = 0;
                wrapPending_ = false;
                return;
            case 'M':
                if (y_ >= top_ && y_ <= bottom_)
                    ScrollUp(y_, bottom_, std::min(n, bottom_ - y_ + 1));
                x_ = 0;
                wrapPending_ = false;
                return;
            case 'S':
                ScrollUp(top_, bottom_, std::min(n, bottom_ - top_ + 1));
                return;
            case 'T':
                ScrollDown(top_, bottom_, std::min(n, bottom_ - top_ + 1));
                return;
            case 'b':
                for (int i = 0; i < n; ++i) Print(last_);
                return;
            case 'r': {
                const int top = Param(0, 1) - 1;
                const int bottom = Param(1, rows_) - 1;
                if (top < bottom && bottom < rows_) {
                    top_ = top;
                    bottom_ = bottom;
                    x_ = 0;
                    y_ = 0;
                    wrapPending_ = false;
                }
                return;
            }
            default:
                return;  // colours, modes, reports
        }
    }

    void PrivateMode(bool set) {
        for (int p : params_) {
            if (p != 1049 && p != 1047 && p != 47) continue;
            if (set == inAlternate_) continue;
            if (set) {
                savedX_ = x_;
                savedY_ = y_;
                inAlternate_ = true;
                std::fill(alternate_.begin(), alternate_.end(), U' ');
            } else {
                inAlternate_ = false;
                x_ = savedX_;
                y_ = savedY_;
                ClampCursor();
            }
        }
    }

    void EraseDisplay(int how) {
        if (how == 0) {
            ClearCells(y_, x_, columns_);
            for (int y = y_ + 1; y < rows_; ++y) ClearCells(y, 0, columns_);
        } else if (how == 1) {
            for (int y = 0; y < y_; ++y) ClearCells(y, 0, columns_);
            ClearCells(y_, 0, x_ + 1);
        } else {
            for (int y = 0; y < rows_; ++y) ClearCells(y, 0, columns_);
        }
        wrapPending_ = false;
    }

    void EraseLine(int how) {
        if (how == 0) ClearCells(y_, x_, columns_);
        if (how == 1) ClearCells(y_, 0, x_ + 1);
        if (how == 2) ClearCells(y_, 0, columns_);
        wrapPending_ = false;
    }

    void InsertCells(int n) {
        auto row = Cells().begin() + static_cast<long>(Index(0, y_));
        for (int x = columns_ - 1; x >= x_; --x) row[x] = x - n >= x_ ? row[x - n] : U' ';
        wrapPending_ = false;
    }

    void DeleteCells(int n) {
        auto row = Cells().begin() + static_cast<long>(Index(0, y_));
        for (int x = x_; x < columns_; ++x) row[x] = x + n < columns_ ? row[x + n] : U' ';
        wrapPending_ = false;
    }

    int columns_;
    int rows_;
    std::vector<char32_t> main_;
    std::vector<char32_t> alternate_;
    bool inAlternate_ = false;
    int x_ = 0;
    int y_ = 0;
    int savedX_ = 0;
    int savedY_ = 0;
    int top_ = 0;
    int bottom_ = 0;
    bool wrapPending_ = false;
    char32_t last_ = U' ';
    State state_ = State::Ground;
    std::vector<int> params_;
    char privateMark_ = 0;
    char intermediate_ = 0;
    char charsetTarget_ = 0;
    bool charsetGraphics_ = false;
    int utf8Left_ = 0;
    char32_t utf8_ = 0;
};

// ---------------------------------------------------------------------------
// The program as the kernel sees it.

struct Counters {
    std::uint64_t rchar = 0;  // bytes its read calls returned
    std::uint64_t wchar = 0;  // bytes its write calls took
    std::uint64_t syscw = 0;  // write calls
};

struct Schedule {
    std::uint64_t runNs = 0;   // time on a CPU
    std::uint64_t slices = 0;  // times it was put on a CPU
    bool operator==(const Schedule&) const = default;
};

// Files of /proc are read often while a burst is awaited; plain calls keep
// the meter light beside the program it watches.
// All of an open file, from its start.
std::optional<std::string> ReadWhole(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        return text;
    }
}

std::optional<std::string> ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto text = ReadWhole(fd);
    close(fd);
    return text;
}

bool IsWaitCall(long number) {
    switch (number) {
#ifdef SYS_poll
        case SYS_poll:
#endif
#ifdef SYS_select
        case SYS_select:
#endif
#ifdef SYS_epoll_wait
        case SYS_epoll_wait:
#endif
        case SYS_ppoll:
        case SYS_pselect6:
        case SYS_epoll_pwait:
        case SYS_read:
            return true;
        default:
            return false;
    }
}

class Process {
  public:
    explicit Process(pid_t pid) : dir_("/proc/" + std::to_string(pid) + "/") {
        // The call a task sleeps in is shown only to those allowed to trace
        // it, and only by kernels built for it; without it a sleeping task
        // is taken to wait for input.
        if (!ReadFile(dir_ + "syscall") && ReadFile(dir_ + "stat")) {
            haveSyscall_ = false;
            std::fprintf(stderr,
                         "velt_ptymeter: %ssyscall cannot be read; a burst ends when the "
                         "program sleeps\n",
                         dir_.c_str());
        }
    }

    std::optional<Counters> Io() const {
        const auto text = ReadFile(dir_ + "io");
        if (!text) return std::nullopt;
        Counters c;
        std::istringstream in(*text);
        std::string name;
        std::uint64_t value = 0;
        while (in >> name >> value) {
            if (name == "rchar:") c.rchar = value;
            if (name == "wchar:") c.wchar = value;
            if (name == "syscw:") c.syscw = value;
        }
        return c;
    }

    std::optional<Schedule> Sched() const {
        const auto text = ReadFile(dir_ + "schedstat");
        if (!text) return std::nullopt;
        Schedule s;
        std::uint64_t waited = 0;
        std::istringstream(*text) >> s.runNs >> waited >> s.slices;
        return s;
    }

    // The state letter and utime + stime in clock ticks.
    std::optional<std::pair<char, std::uint64_t>> Stat() const {
        const auto text = ReadFile(dir_ + "stat");
        if (!text) return std::nullopt;
        // The command name in parentheses may hold spaces; the fields after
        // the last ')' are plain.
        const std::size_t close = text->rfind(')');
        if (close == std::string::npos) return std::nullopt;
        std::istringstream in(text->substr(close + 1));
        std::string field;
        std::vector<std::string> fields;
        while (in >> field && fields.size() < 13) fields.push_back(field);
        if (fields.size() < 13) return std::nullopt;
        const std::uint64_t ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
        return std::make_pair(fields[0][0], ticks);
    }

    // Asleep in a call that waits for input or for time.
    bool Waiting() const {
        if (haveSyscall_) {
            const auto call = ReadFile(dir_ + "syscall");
            if (!call || call->compare(0, 7, "running") == 0) return false;
            const long number = std::strtol(call->c_str(), nullptr, 10);
            if (!IsWaitCall(number) && !(number == SYS_restart_syscall && ResumesAWait())) {
                return false;
            }
        }
        // A task just woken still shows the call it slept in, but runs.
        const auto stat = Stat();
        return stat && stat->first == 'S';
    }

    std::uint64_t StatusField(const char* name) const {
        const auto text = ReadFile(dir_ + "status");
        if (!text) return 0;
        const std::size_t at = text->find(std::string(name) + ":");
        if (at == std::string::npos) return 0;
        return std::strtoull(text->c_str() + at + std::strlen(name) + 1, nullptr, 10);
    }

    // Asleep, and the counters read while it slept: it did not run between
    // the two looks at it.
    std::optional<Counters> QuietCounters() const {
        const auto before = Sched();
        if (!before || !Waiting()) return std::nullopt;
        const auto io = Io();
        if (!io || !Waiting()) return std::nullopt;
        const auto after = Sched();
        if (!after || !(*after == *before)) return std::nullopt;
        return io;
    }

  private:
    // A wait with a time limit that a tracer's attach or detach interrupted
    // goes on as restart_syscall; the kernel function it sleeps in tells a
    // resumed poll or select from a resumed sleep.
    bool ResumesAWait() const {
        const auto where = ReadFile(dir_ + "wchan");
        return where && (where->find("poll") != std::string::npos ||
                         where->find("select") != std::string::npos);
    }

    std::string dir_;
    bool haveSyscall_ = true;
};

// ---------------------------------------------------------------------------
// One run of the program on its own pseudo-terminal.

struct Settings {
    std::string directory;
    std::string term = "xterm-256color";
    int columns = 80;
    int rows = 25;
    std::vector<std::string> ready;
    std::vector<Key> quit;
    int starts = 0;
    bool show = false;
    bool dump = false;
    bool syscalls = false;
    bool silent = false;
    std::vector<std::string> command;
};

struct Burst {
    std::string bytes;
    std::uint64_t writes = 0;
    SteadyClock::time_point last{};  // when its last byte came, or when it was over
    std::chrono::system_clock::time_point lastWall{};
    bool quiet = false;       // ended by a quiet spell, not by the counters
    bool ended = false;       // the program closed the terminal
    bool crossed = false;     // a second turned while it was under way
    std::uint64_t cpuNs = 0;  // the program's time on a CPU for it
};

constexpr auto kQuietSpell = std::chrono::milliseconds(200);
constexpr auto kGiveUp = std::chrono::seconds(10);

class Run {
  public:
    // gated: the program waits before its exec until Release, so that a
    // tracer can be attached to it first.
    explicit Run(const Settings& settings, bool gated = false)
        : settings_(settings), screen_(settings.columns, settings.rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(settings.columns);
        size.ws_row = static_cast<unsigned short>(settings.rows);
        if (gated && pipe2(gate_, O_CLOEXEC) != 0) {
            Fail(std::string("pipe2: ") + std::strerror(errno));
        }
        started_ = SteadyClock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) Fail(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) Child();
        if (gated) {
            close(gate_[0]);
            AwaitGate();
        }
        process_.emplace(pid_);
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    }

    ~Run() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        if (gate_[1] >= 0) close(gate_[1]);
    }

    // The gated program goes on to its exec.
    void Release() {
        if (gate_[1] < 0) return;
        const char go = 1;
        if (write(gate_[1], &go, 1) != 1) Fail("the program's gate cannot be opened");
        close(gate_[1]);
        gate_[1] = -1;
    }

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    SteadyClock::time_point Started() const { return started_; }
    const TerminalScreen& Screen() const { return screen_; }

    // The first screen: everything up to the first wait for input after
    // which the terminal shows the texts asked for.
    Burst FirstScreen() {
        return Collect(0, [this](const Counters&) {
            for (const std::string& text : settings_.ready) {
                if (!screen_.Shows(text)) return false;
            }
            return true;
        });
    }

    // A key and everything it makes the program write.
    Burst Press(const Key& key, SteadyClock::time_point* sent = nullptr) {
        Settle();
        const auto before = process_->Sched();
        const auto at = SteadyClock::now();
        WriteAll(key.bytes);
        if (sent) *sent = at;
        // A lone ESC is only known to be one when no more bytes follow it in
        // time: the program sleeps waiting for them first.
        const auto quiet =
            key.bytes == "\033" ? std::chrono::milliseconds(150) : std::chrono::milliseconds(0);
        const auto any = [](const Counters&) { return true; };
        Burst burst = Collect(key.bytes.size(), any, quiet);
        const auto after = process_->Sched();
        if (before && after) burst.cpuNs = after->runNs - before->runNs;
        return burst;
    }

    // The next clock tick's bytes. The program's timer wakes it at the turn
    // of a second, but a clock that reads a coarse time source may still
    // show the old second then and only change at the next turn; so the tick
    // is whatever comes first within a second and a half. Nothing: a program
    // that shows no seconds.
    Burst Tick() {
        Settle();
        SleepUntilSecond(0.001);
        const auto giveUp = SteadyClock::now() + std::chrono::milliseconds(1500);
        const std::uint64_t before = base_.wchar;
        Burst tick = Collect(0, [before, giveUp](const Counters& io) {
            return io.wchar > before || SteadyClock::now() > giveUp;
        });
        tickSecond_ = std::chrono::system_clock::to_time_t(tick.lastWall);
        clockless_ = clockless_ || tick.bytes.empty();
        return tick;
    }

    // A tick waited for has brought nothing: the program shows no seconds,
    // and keys need not keep clear of their turns.
    bool Clockless() const { return clockless_; }

    // The tick of the wall clock's current second has come.
    bool TickedThisSecond() const {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) ==
               tickSecond_;
    }

    // Sleeps until `fraction` of a second past the next whole second.
    static void SleepUntilSecond(double fraction) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        timespec target{now.tv_sec + 1, static_cast<long>(fraction * 1e9)};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &target, nullptr) == EINTR) {
        }
    }

    // Milliseconds left until the next whole second of the wall clock, which
    // is the program's clock too.
    static double ToNextSecond() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return (1e9 - static_cast<double>(now.tv_nsec)) / 1e6;
    }

    // Reads the terminal for `seconds`, taking whatever comes.
    std::string Soak(double seconds) {
        std::string all;
        const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                    std::chrono::duration<double>(seconds));
        while (SteadyClock::now() < until) {
            pollfd fd{master_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
            poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
            std::string got;
            const bool open = ReadAvailable(got);
            Take(got);
            all += got;
            if (!open) break;
        }
        return all;
    }

    // The peak resident memory, as far as it is seen before the program
    // ends; 0 once it has ended.
    std::uint64_t PeakKib() const { return reaped_ ? 0 : process_->StatusField("VmHWM"); }
    const Process& Proc() const { return *process_; }
    pid_t Pid() const { return pid_; }

    // Presses the keys, if any, else asks politely, then waits for the end;
    // the wait status, and the peak memory the kernel kept.
    int End(const std::vector<Key>& quit, std::uint64_t* peakKib, std::uint64_t* maxrssKib) {
        std::uint64_t peak = PeakKib();
        if (quit.empty()) {
            kill(pid_, SIGTERM);
        } else {
            for (const Key& key : quit) {
                peak = std::max(peak, PeakKib());
                // The last key may end the program at once; the others wait
                // for their answer.
                if (&key != &quit.back()) {
                    if (Press(key).ended) break;
                } else {
                    Settle();
                    WriteAll(key.bytes);
                }
            }
        }
        const auto giveUp = SteadyClock::now() + kGiveUp;
        int status = 0;
        rusage usage{};
        for (;;) {
            peak = std::max(peak, PeakKib());
            std::string got;
            ReadAvailable(got);
            Take(got);
            const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
            if (r == pid_) break;
            if (SteadyClock::now() > giveUp) {
                kill(pid_, SIGKILL);
                wait4(pid_, &status, 0, &usage);
                break;
            }
            usleep(500);
        }
        reaped_ = true;
        if (peakKib) *peakKib = peak;
        if (maxrssKib) *maxrssKib = static_cast<std::uint64_t>(usage.ru_maxrss);
        return status;
    }

  private:
    // The gated child asleep in its wait (a wait with a time limit, which a
    // tracer's attach resumes as restart_syscall, as it does the program's
    // key wait).
    void AwaitGate() const {
        const std::string dir = "/proc/" + std::to_string(pid_) + "/";
        const auto end = SteadyClock::now() + kGiveUp;
        for (;;) {
            const auto call = ReadFile(dir + "syscall");
            const auto stat = ReadFile(dir + "stat");
            const std::size_t close = stat ? stat->rfind(") ") : std::string::npos;
            if (call && std::strtol(call->c_str(), nullptr, 10) == SYS_poll &&
                close != std::string::npos && (*stat)[close + 2] == 'S')
                return;
            if (SteadyClock::now() > end) Fail("the program did not wait at its gate");
            usleep(200);
        }
    }

    void PassGate() {
        if (gate_[0] < 0) return;
        close(gate_[1]);
        char go = 0;
        for (;;) {
            // poll(2) itself, not the ppoll that the library may make of it:
            // only poll's wait is resumed as restart_syscall.
            pollfd fd{gate_[0], POLLIN, 0};
            if (syscall(SYS_poll, &fd, 1, 10000) > 0) break;
        }
        if (read(gate_[0], &go, 1) != 1) _exit(127);
        close(gate_[0]);
    }

    [[noreturn]] void Child() {
        PassGate();
        if (!settings_.directory.empty() && chdir(settings_.directory.c_str()) != 0) {
            std::perror(settings_.directory.c_str());
            _exit(127);
        }
        // The meter ignores SIGPIPE for itself; an ignored signal would stay
        // ignored across exec.
        signal(SIGPIPE, SIG_DFL);
        setenv("TERM", settings_.term.c_str(), 1);
        // The window size is the terminal's; stale exported sizes would win.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        std::vector<char*> argv;
        for (const std::string& a : settings_.command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }

    void WriteAll(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    pollfd fd{master_, POLLOUT, 0};
                    poll(&fd, 1, 10);
                    continue;
                }
                Fail(std::string("write to the terminal: ") + std::strerror(errno));
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // False once the program's side of the terminal is closed for good.
    bool ReadAvailable(std::string& into) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && errno == EAGAIN) return true;
            return false;  // EIO: no process holds the terminal any more
        }
    }

    void Take(const std::string& bytes) {
        screen_.Feed(bytes);
        read_ += bytes.size();
        if (!settings_.silent) Answer(bytes);
    }

    // The questions a program asks its terminal, answered as stock xterm
    // answers them; a question cut between two reads is kept for the next.
    void Answer(const std::string& bytes) {
        asked_ += bytes;
        std::size_t at = 0;
        for (;;) {
            const std::size_t esc = asked_.find('\033', at);
            if (esc == std::string::npos) {
                asked_.clear();
                return;
            }
            const std::string_view rest = std::string_view(asked_).substr(esc);
            std::size_t end = 1;  // no question: the next ESC
            bool whole = true;
            std::string answer;
            if (rest.starts_with("\033[c")) {
                end = 3;
                answer = "\033[?64;1;2;6;9;15;18;21;22c";
            } else if (rest.starts_with("\033[?")) {
                const std::size_t digits = rest.find_first_not_of("0123456789", 3);
                whole = digits != std::string_view::npos && digits + 1 < rest.size();
                if (whole && rest.substr(digits, 2) == "$p") {
                    end = digits + 2;
                    answer = "\033[?" + std::string(rest.substr(3, digits - 3)) + ";2$y";
                }
            } else if (rest.starts_with("\033]4;")) {
                const std::size_t st = rest.find("\033\\");
                whole = st != std::string_view::npos;
                if (whole) {
                    end = st + 2;
                    const std::string_view query = rest.substr(0, st);
                    if (query.ends_with(";?")) {
                        answer = std::string(query.substr(0, query.size() - 1)) +
                                 "rgb:eeee/eeee/eeee\033\\";
                    }
                }
            } else if (rest.size() < 3) {
                whole = false;
            }
            if (!whole && rest.size() < 64) {
                asked_.erase(0, esc);  // the rest of the question is still to come
                return;
            }
            WriteAll(answer);
            at = esc + end;
        }
    }

    // Whatever the program is still writing, read to its end, so that the
    // next measurement starts from a program that waits.
    void Settle() {
        Collect(0, [](const Counters&) { return true; });
    }

    // Reads until the program has taken `input` bytes more than it had at
    // the end of the last burst, sleeps waiting for input, and every byte it
    // wrote since then has been read, and done(counters) holds.
    template <typename Done>
    Burst Collect(std::size_t input, Done done,
                  SteadyClock::duration quietAfter = SteadyClock::duration::zero()) {
        Burst burst;
        auto lastActivity = SteadyClock::now();
        const auto giveUp = lastActivity + kGiveUp;
        for (;;) {
            // Short waits: the bytes are timed as they come, and the checks
            // below run only in the gaps.
            pollfd fd{master_, POLLIN, 0};
            timespec gap{0, 200'000};
            ppoll(&fd, 1, &gap, nullptr);
            std::string got;
            const bool open = ReadAvailable(got);
            if (!got.empty()) {
                burst.last = lastActivity = SteadyClock::now();
                burst.lastWall = std::chrono::system_clock::now();
                burst.bytes += got;
                Take(got);
                continue;
            }
            if (!open) {
                burst.ended = true;
                return burst;
            }
            const auto now = SteadyClock::now();
            if (now > giveUp) Fail("the program did not settle within 10 s");
            const auto io = process_->QuietCounters();
            if (!io) continue;
            if (io->rchar < base_.rchar + input) continue;  // the key is not taken yet
            if (!done(*io)) continue;
            if (now - lastActivity < quietAfter) continue;
            const bool balanced = read_ - readAtBase_ >= io->wchar - base_.wchar;
            if (!balanced && now - lastActivity < kQuietSpell) continue;
            if (burst.bytes.empty()) {
                burst.last = now;
                burst.lastWall = std::chrono::system_clock::now();
            }
            burst.quiet = !balanced;
            burst.writes = io->syscw - base_.syscw;
            base_ = *io;
            readAtBase_ = read_;
            return burst;
        }
    }

    const Settings& settings_;
    TerminalScreen screen_;
    SteadyClock::time_point started_;
    pid_t pid_ = -1;
    int master_ = -1;
    int gate_[2] = {-1, -1};
    bool reaped_ = false;
    std::optional<Process> process_;
    Counters base_{};               // the program's counters at the end of the last burst
    std::uint64_t read_ = 0;        // bytes read from the terminal in all
    std::string asked_;             // the start of a question to the terminal
    std::uint64_t readAtBase_ = 0;  // ... at the end of the last burst
    std::time_t tickSecond_ = -1;   // the second of the last tick seen
    bool clockless_ = false;
};

// ---------------------------------------------------------------------------
// System calls: strace attached to the program for one key, from just after a
// tick. The calls of the key are those from the return of the wait that the
// key ends (the last call that slept before the first read that returned
// input) up to the next wait, whose line the detach leaves unfinished.

// Where the result of a line of the trace begins (after "= "), or npos for
// an unfinished call.
std::size_t ResultAt(const std::string& line) {
    const std::size_t at = line.rfind(" = ");
    return at == std::string::npos ? at : at + 3;
}

std::optional<long> TraceResult(const std::string& line) {
    const std::size_t at = ResultAt(line);
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(line.c_str() + at, nullptr, 10);
}

// A wait that sleeps until input comes: a resumed wait, a poll with a time to
// wait. (A read sleeps only when no poll said that input was ready.)
bool SleepingCall(const std::string& line) {
    if (line.rfind("restart_syscall(", 0) == 0) return true;
    if (line.rfind("poll(", 0) != 0 && line.rfind("ppoll(", 0) != 0) return false;
    const std::size_t result = ResultAt(line);
    const std::size_t close = line.rfind(')', result);
    const std::size_t comma = close == std::string::npos ? close : line.rfind(", ", close);
    return comma == std::string::npos || line.compare(comma, close - comma, ", 0") != 0;
}

bool ReadInput(const std::string& line) {
    const bool reads = line.rfind("read(", 0) == 0 || line.rfind("restart_syscall(", 0) == 0;
    return reads && TraceResult(line).value_or(0) > 0;
}

long CountKeyCalls(const std::string& trace) {
    std::vector<std::string> calls;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') calls.push_back(line);
    }
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (SleepingCall(calls[i])) start = i;
        if (ReadInput(calls[i])) {
            if (!start) start = i;
            break;
        }
    }
    long count = 0;
    for (std::size_t i = start.value_or(0); i < calls.size(); ++i) {
        if (TraceResult(calls[i])) ++count;
    }
    return count;
}

struct StartCalls {
    long calls = 0;
    long terminalWrites = 0;  // writes to the terminal (strace -y names it)
    // Waits on the terminal and reads of it: as many as the pieces the
    // terminal's answers to the start's questions happen to come in.
    long terminalReads = 0;
};

bool NamesTerminal(const std::string& line, std::size_t path) {
    return line.compare(path, 10, "</dev/pts/") == 0 || line.compare(path, 9, "</dev/tty") == 0;
}

bool WritesToTerminal(const std::string& line) {
    if (line.rfind("write(", 0) != 0 && line.rfind("writev(", 0) != 0) return false;
    const std::size_t fd = line.find('(') + 1;
    const std::size_t path = line.find('<', fd);
    const std::size_t comma = line.find(',', fd);
    if (path == std::string::npos || path > comma) return false;
    return NamesTerminal(line, path);
}

// A read of the terminal, or a wait whose first descriptor is the terminal.
bool ReadsTerminal(const std::string& line) {
    const bool read = line.rfind("read(", 0) == 0;
    if (!read && line.rfind("poll(", 0) != 0 && line.rfind("ppoll(", 0) != 0) return false;
    const std::size_t path = line.find('<');
    const std::size_t end = line.find(read ? ',' : '}');
    return path != std::string::npos && path < end && NamesTerminal(line, path);
}

// The calls of a start: from the exec on, up to the wait that the first
// screen ends in, which the detach leaves unfinished.
StartCalls CountStartCalls(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    bool execed = false;
    StartCalls count;
    while (std::getline(lines, line)) {
        if (line.rfind("execve(", 0) == 0) execed = true;
        if (execed && !line.empty() && line[0] >= 'a' && line[0] <= 'z' && TraceResult(line)) {
            ++count.calls;
            if (WritesToTerminal(line)) ++count.terminalWrites;
            if (ReadsTerminal(line)) ++count.terminalReads;
        }
    }
    return count;
}

class SyscallTrace {
  public:
    // strace writes to the file through the descriptor it inherits, and the
    // trace is read back through the same one: the file's name in /tmp, which
    // every other user of the machine may remove, is kept only when asked for.
    explicit SyscallTrace(pid_t pid) {
        char name[] = "/tmp/velt_ptymeter-trace-XXXXXX";
        fd_ = mkstemp(name);
        if (fd_ < 0) Fail(std::string("mkstemp: ") + std::strerror(errno));
        if (!std::getenv("VELT_PTYMETER_KEEP_TRACE")) unlink(name);
        const std::string file = "/proc/self/fd/" + std::to_string(fd_);
        const std::string target = std::to_string(pid);
        tracer_ = fork();
        if (tracer_ < 0) Fail(std::string("fork: ") + std::strerror(errno));
        if (tracer_ == 0) {
            execlp("strace", "strace", "-qq", "-y", "-p", target.c_str(), "-o", file.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        AwaitAttached(pid);
    }
    ~SyscallTrace() {
        if (tracer_ > 0) Detach();
        close(fd_);
    }
    SyscallTrace(const SyscallTrace&) = delete;
    SyscallTrace& operator=(const SyscallTrace&) = delete;

    long Count() { return CountKeyCalls(Text()); }
    StartCalls CountStart() { return CountStartCalls(Text()); }

  private:
    std::string Text() {
        Detach();
        const auto text = ReadWhole(fd_);
        if (!text) Fail("the trace cannot be read");
        return *text;
    }

    // Traced, and asleep again in the resumed wait.
    void AwaitAttached(pid_t pid) {
        const std::string dir = "/proc/" + std::to_string(pid) + "/";
        const auto end = SteadyClock::now() + kGiveUp;
        for (;;) {
            const auto status = ReadFile(dir + "status");
            const auto call = ReadFile(dir + "syscall");
            const auto stat = ReadFile(dir + "stat");
            const std::size_t at = status ? status->find("TracerPid:") : std::string::npos;
            const bool traced = at != std::string::npos &&
                                std::strtol(status->c_str() + at + 10, nullptr, 10) == tracer_;
            const bool resumed =
                call && std::strtol(call->c_str(), nullptr, 10) == SYS_restart_syscall;
            const std::size_t close = stat ? stat->rfind(") ") : std::string::npos;
            if (traced && resumed && close != std::string::npos && (*stat)[close + 2] == 'S')
                return;
            int exited = 0;
            if (waitpid(tracer_, &exited, WNOHANG) == tracer_) {
                tracer_ = -1;
                Fail("strace could not attach to the program");
            }
            if (SteadyClock::now() > end) Fail("strace did not attach in time");
            usleep(1000);
        }
    }

    void Detach() {
        if (tracer_ <= 0) return;
        kill(tracer_, SIGINT);
        waitpid(tracer_, nullptr, 0);
        tracer_ = -1;
    }

    int fd_ = -1;
    pid_t tracer_ = -1;
};

// ---------------------------------------------------------------------------
// Steps

struct Step {
    enum class Kind { Key, Send, Ticks, Idle, Latency } kind;
    std::vector<Key> keys;
    std::string text;  // as given, for the report
    double amount = 0;
};

// HH:MM:SS.mmm of the local time.
std::string WallTime(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()) % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms.count()));
    return text;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void PrintScreen(const Run& run, const Settings& settings) {
    if (!settings.show) return;
    std::printf("screen\n%s", run.Screen().Text().c_str());
}

// Keys are pressed between kEarliestMs and kLatestMs into a second: after the
// program has drawn the tick at its turn, and early enough that its answer to
// the key is over before the next one. A key that ran into the next second all
// the same (it took longer than the time left) is reported with tick=1: its
// bytes may hold the tick's. It is not pressed again: the program has moved on.
constexpr double kEarliestMs = 30;
constexpr double kLatestMs = 850;

Burst PressBetweenTicks(Run& run, const Key& key, SteadyClock::time_point* sent) {
    double into = 1000 - Run::ToNextSecond();
    if (into > kLatestMs && !run.Clockless()) {
        run.Tick();
        into = 1000 - Run::ToNextSecond();
    }
    if (into < kEarliestMs && !run.Clockless())
        usleep(static_cast<useconds_t>((kEarliestMs - into) * 1000));
    const double before = Run::ToNextSecond();
    Burst burst = run.Press(key, sent);
    // The time left to the next second grew: it turned on the way.
    burst.crossed = !burst.ended && Run::ToNextSecond() > before;
    return burst;
}

// A key is traced from after the tick of the second it is pressed in, which
// the trace then cannot hold: keys pressed early in the same second share
// one tick.
bool TracingMayStart(const Run& run) {
    return run.Clockless() || (run.TickedThisSecond() && 1000 - Run::ToNextSecond() <= kLatestMs);
}

void TraceAfterTick(Run& run, std::optional<SyscallTrace>& trace) {
    while (!trace) {
        if (!TracingMayStart(run)) run.Tick();
        trace.emplace(run.Pid());
        // The attach took the rest of the second: again after the next tick.
        if (!TracingMayStart(run)) trace.reset();
    }
}

void PrintKey(const Key& key, const Burst& burst, SteadyClock::time_point sent,
              const Settings& settings, std::optional<long> syscalls) {
    const std::string calls = syscalls ? " syscalls=" + std::to_string(*syscalls) : "";
    std::printf("key name=%s bytes=%zu writes=%llu us=%.0f cpu_us=%.0f%s%s%s\n", key.name.c_str(),
                burst.bytes.size(), static_cast<unsigned long long>(burst.writes),
                burst.bytes.empty() ? 0.0 : Microseconds(burst.last - sent),
                static_cast<double>(burst.cpuNs) / 1e3, calls.c_str(),
                burst.quiet ? " quiet=1" : "", burst.crossed ? " tick=1" : "");
    if (settings.dump) std::printf("bytes %s\n", Escaped(burst.bytes).c_str());
}

void DoStep(Run& run, const Step& step, const Settings& settings) {
    switch (step.kind) {
        case Step::Kind::Key:
            for (const Key& key : step.keys) {
                SteadyClock::time_point sent{};
                std::optional<SyscallTrace> trace;
                if (settings.syscalls) TraceAfterTick(run, trace);
                const Burst burst = PressBetweenTicks(run, key, &sent);
                std::optional<long> calls;
                if (trace && !burst.ended) calls = trace->Count();
                trace.reset();
                PrintKey(key, burst, sent, settings, calls);
                if (burst.ended) return;
            }
            break;
        case Step::Kind::Send:
            for (const Key& key : step.keys) {
                if (PressBetweenTicks(run, key, nullptr).ended) return;
            }
            std::printf("send keys=%s\n", step.text.c_str());
            break;
        case Step::Kind::Ticks:
            for (int i = 0; i < static_cast<int>(step.amount); ++i) {
                const Burst burst = run.Tick();
                std::printf("tick bytes=%zu writes=%llu at=%s%s\n", burst.bytes.size(),
                            static_cast<unsigned long long>(burst.writes),
                            WallTime(burst.lastWall).c_str(), burst.quiet ? " quiet=1" : "");
                if (settings.dump) std::printf("bytes %s\n", Escaped(burst.bytes).c_str());
            }
            break;
        case Step::Kind::Idle: {
            const Process& p = run.Proc();
            const auto sched0 = p.Sched();
            const auto stat0 = p.Stat();
            const std::uint64_t wake0 = p.StatusField("voluntary_ctxt_switches");
            const std::string bytes = run.Soak(step.amount);
            const auto sched1 = p.Sched();
            const auto stat1 = p.Stat();
            const std::uint64_t wake1 = p.StatusField("voluntary_ctxt_switches");
            if (!sched0 || !sched1 || !stat0 || !stat1) Fail("the program ended while idle");
            const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
            std::printf("idle s=%.1f cpu_us=%.0f cpu_ticks_ms=%.0f wakeups=%llu bytes=%zu\n",
                        step.amount, static_cast<double>(sched1->runNs - sched0->runNs) / 1e3,
                        static_cast<double>(stat1->second - stat0->second) * tickMs,
                        static_cast<unsigned long long>(wake1 - wake0), bytes.size());
            break;
        }
        case Step::Kind::Latency: {
            std::vector<double> us;
            std::size_t bytes = 0;
            for (int i = 0; i < static_cast<int>(step.amount); ++i) {
                const Key& key = step.keys[static_cast<std::size_t>(i) % step.keys.size()];
                SteadyClock::time_point sent{};
                const Burst burst = PressBetweenTicks(run, key, &sent);
                if (burst.ended) Fail("the program ended during the latency run");
                bytes += burst.bytes.size();
                if (!burst.bytes.empty() && !burst.crossed) {
                    us.push_back(Microseconds(burst.last - sent));
                }
            }
            std::printf(
                "latency keys=%s n=%zu median_us=%.0f p90_us=%.0f min_us=%.0f max_us=%.0f "
                "mean_bytes=%.0f\n",
                step.text.c_str(), us.size(), Median(us), Percentile(us, 0.9),
                us.empty() ? 0.0 : *std::min_element(us.begin(), us.end()),
                us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()),
                step.amount > 0 ? static_cast<double>(bytes) / step.amount : 0.0);
            break;
        }
    }
    PrintScreen(run, settings);
}

// cpu_ms: the program's own time on a CPU until then; the rest of the
// start-up is the kernel starting it and the waits between.
void PrintStart(const Burst& first, const Run& run,
                std::optional<StartCalls> syscalls = std::nullopt, bool ticked = false) {
    const auto sched = run.Proc().Sched();
    const std::string calls =
        syscalls ? " syscalls=" + std::to_string(syscalls->calls) +
                       " terminal_writes=" + std::to_string(syscalls->terminalWrites) +
                       " terminal_reads=" + std::to_string(syscalls->terminalReads)
                 : "";
    std::printf("start ms=%.3f cpu_ms=%.3f bytes=%zu writes=%llu%s%s%s\n",
                Milliseconds(first.last - run.Started()),
                sched ? static_cast<double>(sched->runNs) / 1e6 : 0.0, first.bytes.size(),
                static_cast<unsigned long long>(first.writes), calls.c_str(),
                first.quiet ? " quiet=1" : "", ticked ? " tick=1" : "");
}

// The first screen of a run, its calls counted from the exec with
// --syscalls. It starts just after a tick, so that the clock's next one
// is not among them; one that was all the same is said (tick=1).
Burst TracedFirstScreen(Run& run, std::optional<StartCalls>& calls, bool& ticked) {
    std::optional<SyscallTrace> trace;
    trace.emplace(run.Pid());
    Run::SleepUntilSecond(0.001);
    const double before = Run::ToNextSecond();
    run.Release();
    const Burst first = run.FirstScreen();
    ticked = Run::ToNextSecond() > before;
    if (!first.ended) calls = trace->CountStart();
    return first;
}

// alternate: the terminal was left in the alternate screen.
void PrintEnd(int status, const Run& run) {
    const int alternate = run.Screen().Alternate() ? 1 : 0;
    if (WIFEXITED(status)) {
        std::printf("exit status=%d alternate=%d\n", WEXITSTATUS(status), alternate);
    } else if (WIFSIGNALED(status)) {
        std::printf("exit signal=%d alternate=%d\n", WTERMSIG(status), alternate);
    }
}

int Measure(const Settings& settings, const std::vector<Step>& steps) {
    if (settings.starts > 0) {
        std::vector<double> ms;
        for (int i = 0; i < settings.starts; ++i) {
            Run run(settings);
            const Burst first = run.FirstScreen();
            if (first.ended) Fail("the program ended before its first screen");
            ms.push_back(Milliseconds(first.last - run.Started()));
            std::printf("run=%d ", i + 1);
            PrintStart(first, run);
            run.End(settings.quit, nullptr, nullptr);
        }
        std::printf("starts runs=%d median_ms=%.3f min_ms=%.3f max_ms=%.3f\n", settings.starts,
                    Median(ms), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()));
    }
    Run run(settings, settings.syscalls);
    std::optional<StartCalls> calls;
    bool ticked = false;
    const Burst first =
        settings.syscalls ? TracedFirstScreen(run, calls, ticked) : run.FirstScreen();
    PrintStart(first, run, calls, ticked);
    if (settings.dump) std::printf("bytes %s\n", Escaped(first.bytes).c_str());
    PrintScreen(run, settings);
    if (first.ended) {
        std::uint64_t peak = 0, maxrss = 0;
        PrintEnd(run.End({}, &peak, &maxrss), run);
        return 1;
    }
    for (const Step& step : steps) DoStep(run, step, settings);
    // What the resident memory is made of, while the program still waits.
    const std::uint64_t anon = run.Proc().StatusField("RssAnon");
    const std::uint64_t file = run.Proc().StatusField("RssFile");
    std::uint64_t peak = 0;
    std::uint64_t maxrss = 0;
    const int status = run.End(settings.quit, &peak, &maxrss);
    std::printf("rss hwm_kib=%llu maxrss_kib=%llu anon_kib=%llu file_kib=%llu\n",
                static_cast<unsigned long long>(peak), static_cast<unsigned long long>(maxrss),
                static_cast<unsigned long long>(anon), static_cast<unsigned long long>(file));
    PrintEnd(status, run);
    PrintScreen(run, settings);
    return 0;
}

void Usage() {
    std::fprintf(
        stderr,
        "usage: velt_ptymeter [-C DIR] [--term NAME] [--size COLSxROWS] [--ready TEXT] [--silent]\n"
        "           [--quit KEYS] [--starts N] [--show] [--dump] [--syscalls]\n"
        "           [--key KEYS | --send KEYS | --ticks N | --idle SECONDS |\n"
        "            --latency KEYS:N]... -- COMMAND [ARGUMENT]...\n");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Settings settings;
        std::vector<std::pair<std::string, std::string>> pending;  // keys named before terminfo
        int i = 1;
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) Fail(std::string(option) + " needs a value");
            return argv[++i];
        };
        for (; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--") {
                ++i;
                break;
            }
            if (a == "-C") {
                settings.directory = value("-C");
            } else if (a == "--term") {
                settings.term = value("--term");
            } else if (a == "--size") {
                const std::string s = value("--size");
                if (std::sscanf(s.c_str(), "%dx%d", &settings.columns, &settings.rows) != 2 ||
                    settings.columns < 1 || settings.rows < 1) {
                    Fail("bad size " + s);
                }
            } else if (a == "--ready") {
                settings.ready.push_back(value("--ready"));
            } else if (a == "--starts") {
                settings.starts = std::atoi(value("--starts").c_str());
            } else if (a == "--show") {
                settings.show = true;
            } else if (a == "--syscalls") {
                settings.syscalls = true;
            } else if (a == "--dump") {
                settings.dump = true;
            } else if (a == "--silent") {
                settings.silent = true;
            } else if (a == "--quit" || a == "--key" || a == "--send" || a == "--ticks" ||
                       a == "--idle" || a == "--latency") {
                pending.emplace_back(a, value(a.c_str()));
            } else {
                Usage();
                return 2;
            }
        }
        for (; i < argc; ++i) settings.command.push_back(argv[i]);
        if (settings.command.empty()) {
            Usage();
            return 2;
        }
        int error = 0;
        if (setupterm(settings.term.c_str(), STDERR_FILENO, &error) != 0) {
            std::fprintf(stderr, "velt_ptymeter: no terminfo entry for %s; using xterm's keys\n",
                         settings.term.c_str());
        }
        std::vector<Step> steps;
        for (const auto& [option, text] : pending) {
            Step step{Step::Kind::Key, {}, text, 0};
            if (option == "--quit") {
                settings.quit = ParseKeys(text);
                continue;
            }
            if (option == "--key" || option == "--send") {
                step.kind = option == "--key" ? Step::Kind::Key : Step::Kind::Send;
                step.keys = ParseKeys(text);
            } else if (option == "--ticks" || option == "--idle") {
                step.kind = option == "--ticks" ? Step::Kind::Ticks : Step::Kind::Idle;
                step.amount = std::atof(text.c_str());
                if (step.amount <= 0) Fail(option + " needs a positive number");
            } else {
                const std::size_t colon = text.rfind(':');
                if (colon == std::string::npos) Fail("--latency needs KEYS:N");
                step.kind = Step::Kind::Latency;
                step.keys = ParseKeys(text.substr(0, colon));
                step.amount = std::atof(text.c_str() + colon + 1);
                step.text = text.substr(0, colon);
                if (step.amount < 1) Fail("--latency needs a count");
            }
            steps.push_back(std::move(step));
        }
        signal(SIGPIPE, SIG_IGN);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        return Measure(settings, steps);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velt_ptymeter: %s\n", e.what());
        return 1;
    }
}
