#include "platform/linux_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/program_exit.h"

#if defined(__SANITIZE_ADDRESS__)
// ncurses keeps the block it set up for a terminal that newterm then refused.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:new_prescr\n";
}
#endif

namespace platform {
namespace {

// What the signal handlers need to put the terminal back, prepared while it is
// safe to call ncurses: handlers may only write bytes and set terminal modes.
struct ByteString {
    char bytes[256];
    std::size_t length = 0;

    void Set(const std::string& s) {
        length = s.size() < sizeof bytes ? s.size() : 0;
        std::memcpy(bytes, s.data(), length);
    }
};

struct SignalState {
    volatile sig_atomic_t active = 0;  // a terminal is open
    volatile sig_atomic_t left = 0;    // a handler has left it
    volatile sig_atomic_t redraw = 0;  // a handler asks for a redraw
    volatile sig_atomic_t cursor = 1;  // curs_set's current value, 0..2
    volatile sig_atomic_t shape = -1;  // the cursor shape sent last, or none
    int inFd = -1;
    int outFd = -1;
    termios shellModes{};
    bool haveShellModes = false;
    termios programModes{};
    bool haveProgramModes = false;
    ByteString leave;  // out of the program's screen: mouse off, cursor back, normal screen
    ByteString enter;  // back in: alternate screen, keypad, mouse
    ByteString cursorOf[3];
    ByteString shapeOf[2];
};

SignalState g_signal;
const LinuxTerminal* g_owner = nullptr;

void WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void WriteAll(int fd, const ByteString& s) {
    WriteAll(fd, s.bytes, s.length);
}

std::string Capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

std::string WithParameter(const std::string& cap, int p) {
    if (cap.empty()) return {};
    const char* s = tiparm(cap.c_str(), p);
    return s ? std::string(s) : std::string();
}

// Motion reports: ncurses asks only for button reports.
constexpr char kMotionOn[] = "\033[?1003h";
constexpr char kMotionOff[] = "\033[?1003l";
// The cursor style the user's terminal is configured for.
constexpr char kShapeDefault[] = "\033[0 q";

// The grid's glyphs go out, and typed characters come in, as UTF-8; in another
// locale ncursesw would neither print nor read them.
void ChooseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

constexpr int kMinimumColumns = ScreenColumns;
constexpr int kMinimumRows = ScreenRows;

}  // namespace

ColourMode ChooseColourMode(int colours, int pairs) {
    if (colours >= 16 && pairs > PairCount(ColourMode::Sixteen)) return ColourMode::Sixteen;
    if (colours >= 8 && pairs > PairCount(ColourMode::Eight)) return ColourMode::Eight;
    return ColourMode::None;
}

short CursesColour(int dosColour) {
    static constexpr short kDark[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(kDark[dosColour & 7] + (dosColour & 8));
}

// Eight colours: 8 x 8 combinations, but a terminal such as tmux's "screen" or
// the Linux console has 64 pairs of which pair 0 is the terminal's own default
// and cannot be set. Dark on the same dark colour is drawn as a blank in another
// pair of that background, so only the bright-on-dark combinations need the
// same-colour pairs; light magenta on magenta, the rarest, gives up its pair.
namespace {
constexpr int kDroppedEightIndex = 5 * 8 + 5;

short EightPair(int fg, int bg) {
    const int index = bg * 8 + fg;
    return static_cast<short>(index < kDroppedEightIndex ? index + 1 : index);
}
}  // namespace

int PairCount(ColourMode mode) {
    switch (mode) {
        case ColourMode::Sixteen:
            return 16 * 8;
        case ColourMode::Eight:
            return 8 * 8 - 1;
        case ColourMode::None:
            break;
    }
    return 0;
}

PairColours ColoursOfPair(ColourMode mode, short pair) {
    if (mode == ColourMode::Sixteen) {
        const int index = pair - 1;
        return {CursesColour(index % 16), CursesColour(index / 16)};
    }
    const int index = pair <= kDroppedEightIndex ? pair - 1 : pair;
    return {CursesColour(index % 8), CursesColour(index / 8)};
}

CellStyle StyleOf(std::uint8_t attr, ColourMode mode, bool monochrome) {
    CellStyle style;
    int fg = attr & 15;
    int bg = (attr >> 4) & 7;
    if (monochrome || mode == ColourMode::None) {
        const int dark = fg & 7;
        if (monochrome) {
            // A monochrome adapter: black on light grey is reverse video, black
            // on black or any colour on itself shows nothing, blue is
            // underlined, everything else is normal or intense on black.
            if (dark == 0 && bg == 7) {
                fg = 0;
                style.reverse = true;
            } else if (dark == bg || dark == 0) {
                fg = 7;
                bg = 0;
                style.blank = true;
            } else {
                style.underline = dark == 1;
                fg = 7 | (fg & 8);
                bg = 0;
            }
        } else {
            style.reverse = bg != 0;
            style.blank = fg < 8 && dark == bg;
        }
        if (mode == ColourMode::None) {
            style.bold = fg >= 8 && !style.blank;
            return style;
        }
        style.reverse = false;
    }
    if (fg < 8 && fg == bg) {
        style.blank = true;
        fg = bg == 7 ? 0 : 7;
    }
    if (mode == ColourMode::Sixteen) {
        style.pair = static_cast<short>(1 + bg * 16 + fg);
        return style;
    }
    style.bold = fg >= 8;
    fg &= 7;
    if (fg == 5 && bg == 5) fg = 7;
    style.pair = EightPair(fg, bg);
    return style;
}

std::vector<std::string> SmallTerminalNotice(int width, int height) {
    const std::string first = "Veltaro needs a terminal of at least 80 x 25;";
    const std::string second =
        "this one is " + std::to_string(width) + " x " + std::to_string(height) + ".";
    std::vector<std::string> lines;
    if (static_cast<int>(first.size() + 1 + second.size()) <= width) {
        lines.push_back(first + " " + second);
    } else {
        lines.push_back(first);
        lines.push_back(second);
    }
    for (std::string& line : lines) {
        if (static_cast<int>(line.size()) > width) line.resize(width > 0 ? width : 0);
    }
    if (static_cast<int>(lines.size()) > height) lines.resize(height > 0 ? height : 0);
    return lines;
}

LinuxTerminal::LinuxTerminal(const char* type, int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
    haveShellModes_ = tcgetattr(inFd_, &shellModes_) == 0;
    const int inCopy = ::dup(inFd_);
    const int outCopy = ::dup(outFd_);
    in_ = inCopy >= 0 ? ::fdopen(inCopy, "r") : nullptr;
    out_ = outCopy >= 0 ? ::fdopen(outCopy, "w") : nullptr;
    const char* name = type ? type : std::getenv("TERM");
    ChooseUtf8Locale();
    if (in_ && out_ && name && *name) {
        // The window size from the terminal itself, not from LINES and COLUMNS
        // that a shell may have exported before a resize.
        use_tioctl(TRUE);
        screen_ = newterm(name, out_, in_);
    }
    if (!screen_) {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        in_ = out_ = nullptr;
        throw ProgramExit{
            1,
            {std::string("Veltaro cannot use this terminal (TERM=") + (name ? name : "") + ")."},
            false};
    }
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // ncurses waits a whole second after ESC by default before it calls it a
    // lone Escape key; a key sequence arrives well within this.
    set_escdelay(25);
    // ncurses would look for typed-ahead keys several times in every update
    // and give an update up half done when one is waiting; the program reads
    // its keys itself, between whole updates.
    typeahead(-1);
    if (has_colors() && start_color() == OK) {
        // Every cell is drawn in a pair of its own; pair 0 is left to the
        // terminal's own colours, so ncurses' return to it after each update
        // is one short sequence instead of four.
        use_default_colors();
        colours_ = ChooseColourMode(COLORS, COLOR_PAIRS);
        for (short pair = 1; pair <= PairCount(colours_); ++pair) {
            const PairColours c = ColoursOfPair(colours_, pair);
            init_pair(pair, c.fg, c.bg);
        }
    }
    if (!Capability("kmous").empty()) {
        mouse_ = mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr) != 0;
        // Press and release each as it comes, without waiting to make clicks.
        mouseinterval(0);
    }
    shapes_ = !Capability("Ss").empty();
    leaveok(stdscr, TRUE);
    // ncurses flushes its output after every cursor move until a screen has
    // once been through endwin(); one round trip here lets each update leave
    // in one write.
    endwin();
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
    if (mouse_) WriteRaw(kMotionOn, sizeof kMotionOn - 1);
    PrepareSignalSequences();
}

LinuxTerminal::~LinuxTerminal() {
    Close();
}

void LinuxTerminal::PrepareSignalSequences() {
    const std::string mouseCap = Capability("XM");
    const std::string mouseOn = mouseCap.empty() ? "\033[?1000h" : WithParameter(mouseCap, 1);
    const std::string mouseOff = mouseCap.empty() ? "\033[?1000l" : WithParameter(mouseCap, 0);
    const std::string cnorm = Capability("cnorm");
    // CAN first: it ends any escape sequence that the signal cut short.
    std::string leave = "\030";
    if (mouse_) leave += kMotionOff + mouseOff;
    leave += Capability("sgr0") + cnorm;
    if (shapes_) leave += kShapeDefault;
    leave += Capability("rmkx") + Capability("rmcup");
    std::string enter = Capability("smcup") + Capability("smkx");
    if (mouse_) enter += mouseOn + kMotionOn;
    const std::string cvvis = Capability("cvvis");

    g_signal.active = 0;
    g_signal.left = 0;
    g_signal.redraw = 0;
    g_signal.inFd = inFd_;
    g_signal.outFd = outFd_;
    g_signal.shellModes = shellModes_;
    g_signal.haveShellModes = haveShellModes_;
    g_signal.haveProgramModes = tcgetattr(inFd_, &g_signal.programModes) == 0;
    g_signal.leave.Set(leave);
    g_signal.enter.Set(enter);
    g_signal.cursorOf[0].Set(Capability("civis"));
    g_signal.cursorOf[1].Set(cnorm);
    g_signal.cursorOf[2].Set(cvvis.empty() ? cnorm : cvvis);
    if (shapes_) {
        const std::string ss = Capability("Ss");
        g_signal.shapeOf[0].Set(WithParameter(ss, 4));  // steady underline
        g_signal.shapeOf[1].Set(WithParameter(ss, 2));  // steady block
    }
    g_signal.cursor = 1;
    g_signal.shape = -1;
    g_owner = this;
    g_signal.active = 1;
}

void LinuxTerminal::Select() const {
    set_term(screen_);
}

_win_st* LinuxTerminal::Window() const {
    return stdscr;
}

void LinuxTerminal::WriteRaw(const char* bytes, std::size_t length) const {
    WriteAll(outFd_, bytes, length);
}

namespace {
void MakeCell(cchar_t& out, const Cell& cell, ColourMode colours, bool monochrome) {
    const CellStyle style = StyleOf(cell.attr, colours, monochrome);
    wchar_t text[2] = {style.blank ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.reverse) attrs |= A_REVERSE;
    if (style.underline) attrs |= A_UNDERLINE;
    setcchar(&out, text, attrs, style.pair, nullptr);
}
}  // namespace

void LinuxTerminal::ShowNotice() {
    werase(stdscr);
    const std::vector<std::string> lines = SmallTerminalNotice(COLS, LINES);
    const int top = (LINES - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int left = (COLS - static_cast<int>(lines[i].size())) / 2;
        mvwaddstr(stdscr, top + static_cast<int>(i), left > 0 ? left : 0, lines[i].c_str());
    }
    if (cursorVisibility_ != 0) {
        curs_set(0);
        cursorVisibility_ = 0;
        g_signal.cursor = 0;
    }
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    noticeShown_ = true;
}

void LinuxTerminal::PlaceCursor(const Cursor& cursor, int videoMode) {
    // Bit 5 of the start line switches the cursor off, as on the PC's video
    // adapter.
    const bool visible =
        cursor.visible && !(cursor.start & 0x20) && Screen::OnScreen(cursor.x, cursor.y);
    const int cellLines = videoMode == 7 ? 14 : 8;
    const int lines = cursor.end >= cursor.start ? cursor.end - cursor.start + 1 : cellLines;
    const bool block = lines * 2 > cellLines;
    const int visibility = visible ? (block ? 2 : 1) : 0;
    if (visibility != cursorVisibility_) {
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
        cursorVisibility_ = visibility;
        g_signal.cursor = visibility;
    }
    if (visible) {
        leaveok(stdscr, FALSE);
        wmove(stdscr, cursor.y - 1, cursor.x - 1);
    } else {
        leaveok(stdscr, TRUE);
    }
}

void LinuxTerminal::Present(const Screen& screen) {
    if (!IsOpen()) return;
    Select();
    presented_ = true;
    if (COLS < kMinimumColumns || LINES < kMinimumRows) {
        if (&screen != &shown_) shown_ = screen;
        shownValid_ = false;
        if (!noticeShown_) ShowNotice();
        return;
    }
    if (noticeShown_) {
        werase(stdscr);
        noticeShown_ = false;
    }
    const bool all = !shownValid_ || screen.videoMode != shown_.videoMode;
    const bool monochrome = screen.videoMode == 7;
    // Each run of changed cells goes to ncurses in one call: adding cells one
    // by one costs more than everything else a key does.
    cchar_t run[ScreenColumns];
    for (int y = 0; y < ScreenRows; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * ScreenColumns);
        for (int x = 0; x < ScreenColumns;) {
            if (!all && screen.cells[row + x] == shown_.cells[row + x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < ScreenColumns &&
                   (all || screen.cells[row + end] != shown_.cells[row + end])) {
                MakeCell(run[end - x], screen.cells[row + end], colours_, monochrome);
                ++end;
            }
            mvwadd_wchnstr(stdscr, y, x, run, end - x);
            x = end;
        }
    }
    if (&screen != &shown_) shown_ = screen;
    shownValid_ = true;
    PlaceCursor(screen.cursor, screen.videoMode);
    wnoutrefresh(stdscr);
    doupdate();
    if (shapes_ && cursorVisibility_ != 0) {
        const int shape = cursorVisibility_ == 2 ? 1 : 0;
        if (shape != cursorShape_) {
            WriteAll(outFd_, g_signal.shapeOf[shape]);
            cursorShape_ = shape;
            g_signal.shape = shape;
        }
    }
}

void LinuxTerminal::Redraw() {
    if (!IsOpen()) return;
    Select();
    clearok(curscr, TRUE);
    werase(stdscr);
    shownValid_ = false;
    noticeShown_ = false;
    if (presented_) {
        Present(shown_);
    } else {
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void LinuxTerminal::ServiceSignals() {
    if (g_owner == this && g_signal.redraw) {
        g_signal.redraw = 0;
        Redraw();
    }
}

void LinuxTerminal::Bell() {
    if (!IsOpen()) return;
    Select();
    beep();
}

void LinuxTerminal::Close(bool keepScreen) {
    if (!IsOpen()) return;
    Select();
    if (shapes_ && cursorShape_ >= 0) WriteRaw(kShapeDefault, sizeof kShapeDefault - 1);
    if (mouse_) {
        WriteRaw(kMotionOff, sizeof kMotionOff - 1);
        mousemask(0, nullptr);
    }
    endwin();
    if (haveShellModes_) ::tcsetattr(inFd_, TCSADRAIN, &shellModes_);
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(in_);
    std::fclose(out_);
    in_ = out_ = nullptr;
    if (g_owner == this) {
        g_signal.active = 0;
        g_owner = nullptr;
    }
    if (keepScreen && presented_) {
        // The program's last screen, as text on the normal screen, for the
        // lines printed after it.
        std::string text;
        int lastRow = 0;
        std::vector<std::string> rows;
        for (int y = 1; y <= ScreenRows; ++y) {
            std::string row;
            int end = ScreenColumns;
            while (end > 0) {
                const std::uint8_t ch = shown_.at(end, y).ch;
                if (ch != ' ' && ch != 0 && ch != 0xFF) break;
                --end;
            }
            for (int x = 1; x <= end; ++x) AppendUtf8(row, Cp437ToUnicode(shown_.at(x, y).ch));
            if (end > 0) lastRow = y;
            rows.push_back(std::move(row));
        }
        for (int y = 0; y < lastRow; ++y) text += rows[y] + "\n";
        WriteRaw(text.data(), text.size());
    }
}

void LeaveTerminalFromSignal() {
    if (!g_signal.active || g_signal.left) return;
    WriteAll(g_signal.outFd, g_signal.leave);
    if (g_signal.haveShellModes) ::tcsetattr(g_signal.inFd, TCSANOW, &g_signal.shellModes);
    g_signal.left = 1;
}

void ReenterTerminalFromSignal() {
    if (!g_signal.active || !g_signal.left) return;
    if (g_signal.haveProgramModes) ::tcsetattr(g_signal.inFd, TCSANOW, &g_signal.programModes);
    WriteAll(g_signal.outFd, g_signal.enter);
    const int cursor = g_signal.cursor;
    if (cursor >= 0 && cursor <= 2) WriteAll(g_signal.outFd, g_signal.cursorOf[cursor]);
    const int shape = g_signal.shape;
    if (shape == 0 || shape == 1) WriteAll(g_signal.outFd, g_signal.shapeOf[shape]);
    g_signal.left = 0;
    g_signal.redraw = 1;
}

void RequestRedrawFromSignal() {
    g_signal.redraw = 1;
}

}  // namespace platform
