#include "platform/linux_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/end_signal.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"
#include "platform/visible_text.h"
#include "values/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
// glibc keeps the names of the locales it has loaded (setlocale, newlocale,
// which build them with argz).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:setlocale\nleak:newlocale\nleak:__argz_add_sep\n";
}
#endif

namespace platform {
namespace {

// What the signal handlers need to put the terminal back, prepared while it is
// safe to read the terminfo entry: handlers may only write bytes and set
// terminal modes.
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
    struct sigaction resizeBefore {};  // SIGWINCH's action before the terminal took it
    bool resizeTaken = false;
};

SignalState g_signal;
const LinuxTerminal* g_owner = nullptr;

// The window has a new size: the next ServiceSignals takes it and redraws.
void OnResize(int) {
    g_signal.redraw = 1;
}

// Where the machine blocks the signals it reads in the key wait, SIGWINCH
// comes that way (end_signal.h); a terminal on its own takes it here.
void TakeResizeSignal() {
    if (g_signal.resizeTaken || WaitingSignalsFd() >= 0) return;
    struct sigaction action {};
    action.sa_handler = OnResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    g_signal.resizeTaken = sigaction(SIGWINCH, &action, &g_signal.resizeBefore) == 0;
}

void GiveResizeSignalBack() {
    if (!g_signal.resizeTaken) return;
    sigaction(SIGWINCH, &g_signal.resizeBefore, nullptr);
    g_signal.resizeTaken = false;
}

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

std::string Plain(const char* name) {
    return WithoutPadding(Capability(name));
}

bool Flag(const char* name) {
    return tigetflag(name) > 0;
}

std::string ExpandCode(const std::string& code, int first, int second) {
    const char* s = tiparm(code.c_str(), first, second);
    return s ? WithoutPadding(s) : std::string();
}

}  // namespace

ColourNames TerminfoColourNames(const char* type, int colours) {
    // RGB is a flag in most entries that have it, a number or a string in a few.
    const bool rgb = Flag("RGB") || Flag("Tc") || tigetnum("RGB") > 0 || !Capability("RGB").empty();
    return ChooseColourNames(colours < 0 ? tigetnum("colors") : colours, rgb, type,
                             std::getenv("COLORTERM"), std::getenv(kOwnPaletteVariable));
}

TerminalCodes TerminfoCodes(ColourMode& colours, bool shapes, ColourNames names) {
    TerminalCodes codes;
    codes.clear = Plain("clear");
    codes.cup = Plain("cup");
    codes.hpa = Plain("hpa");
    codes.vpa = Plain("vpa");
    codes.down = Plain("cud1");
    codes.up = Plain("cuu1");
    codes.left = Plain("cub1");
    codes.downBy = Plain("cud");
    codes.upBy = Plain("cuu");
    codes.rightBy = Plain("cuf");
    codes.leftBy = Plain("cub");
    codes.ech = Plain("ech");
    codes.el = Plain("el");
    codes.rep = Capability("rep");
    codes.csr = Plain("csr");
    codes.ind = Plain("ind");
    codes.ri = Plain("ri");
    codes.sgr0 = Plain("sgr0");
    codes.bold = Plain("bold");
    codes.reverse = Plain("rev");
    codes.underline = Plain("smul");
    codes.underlineEnd = Plain("rmul");
    const std::string setaf = Capability("setaf");
    const std::string setab = Capability("setab");
    if (setaf.empty() || setab.empty()) colours = ColourMode::None;
    if (colours == ColourMode::Sixteen && names != ColourNames::Palette) {
        // The curses order of colours is the DOS order with red and blue
        // exchanged, both ways.
        for (int i = 0; i < 16; ++i) {
            codes.foreground[static_cast<std::size_t>(i)] =
                VgaColourSgr(names, false, CursesColour(i));
        }
        for (int i = 0; i < 8; ++i) {
            codes.background[static_cast<std::size_t>(i)] =
                VgaColourSgr(names, true, CursesColour(i));
        }
    } else if (colours != ColourMode::None) {
        const int foregrounds = colours == ColourMode::Sixteen ? 16 : 8;
        for (int i = 0; i < foregrounds; ++i) {
            codes.foreground[static_cast<std::size_t>(i)] = WithoutPadding(WithParameter(setaf, i));
        }
        for (int i = 0; i < 8; ++i) {
            codes.background[static_cast<std::size_t>(i)] = WithoutPadding(WithParameter(setab, i));
        }
        // A direct-colour entry (xterm-direct) names only colours 0..7 from
        // the palette; from 8 on its numbers are red, green and blue, 8 a
        // near black. The palette's bright colours have the aixterm numbers.
        const std::string& bright = codes.foreground[8];
        if (bright.find("38;2") != std::string::npos || bright.find("38:2") != std::string::npos) {
            for (int i = 8; i < 16; ++i) {
                codes.foreground[static_cast<std::size_t>(i)] =
                    "\033[9" + std::to_string(i - 8) + "m";
            }
        }
    }
    codes.cursor = {Plain("civis"), Plain("cnorm"), Plain("cvvis")};
    if (shapes) {
        const std::string ss = Capability("Ss");
        codes.shape = {WithoutPadding(WithParameter(ss, 4)),   // steady underline
                       WithoutPadding(WithParameter(ss, 2))};  // steady block
    }
    codes.acsc = Capability("acsc");
    codes.smacs = Plain("smacs");
    codes.rmacs = Plain("rmacs");
    if (codes.cursor[0].empty()) {
        // The bottom right cell of the grid: out of the way of the writing.
        codes.parkRow = ScreenRows - 1;
        codes.parkColumn = ScreenColumns - 1;
    }
    codes.backColourErase = Flag("bce");
    codes.autoMargin = Flag("am");
    codes.wrapGlitch = Flag("xenl");
    codes.expand = ExpandCode;
    return codes;
}

namespace {

// Motion reports, beside the button reports.
constexpr char kMotionOn[] = "\033[?1003h";
constexpr char kMotionOff[] = "\033[?1003l";
// The cursor style the user's terminal is configured for.
constexpr char kShapeDefault[] = "\033[0 q";

// The grid's glyphs go out, and typed characters come in (the keyboard
// decodes them with the locale's multibyte functions), in the locale's charset.
std::string FollowLocale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
}

// xterm's metaSendsEscape (1036) and altSendsEscape (1039): a key pressed
// with Alt or Meta comes as ESC and the key, as the Alt keys are read,
// instead of as a character with the eighth bit set (Alt-A as "á"). The
// terminal's own setting is saved first (XTSAVE) and put back at the end
// (XTRESTORE). modes: those of the two it knows, "1036;1039".
constexpr int kAltModes[] = {1036, 1039};
constexpr int kMotionMode = 1003;

std::string AltEscapeOn(const std::string& modes) {
    return "\033[?" + modes + "s\033[?" + modes + "h";
}

std::string AltEscapeOff(const std::string& modes) {
    return "\033[?" + modes + "r";
}

// The private modes above are xterm's: only its entries (and terminals that
// answer to one) carry the XT flag, and only they are asked whether they
// know them (DECRQM); the Linux console would take the sequences for others
// of its own. tmux and screen, whose entries do not carry it, take motion
// reports without being asked.
bool XtermLike(const char* name) {
    return tigetflag("XT") > 0 || std::strncmp(name, "xterm", 5) == 0;
}

// The questions, answered in this order: palette entry 255 (OSC 4), each
// mode (DECRQM), and the device attributes (DA1), which end the answers.
std::string QuestionsFor(bool palette, const std::vector<int>& modes) {
    std::string q;
    if (palette) q += "\033]4;255;?\033\\";
    for (int mode : modes) q += "\033[?" + std::to_string(mode) + "$p";
    if (!q.empty()) q += "\033[c";
    return q;
}

// The terminal answered that it knows the mode, set or reset.
bool Knows(const std::vector<TerminalReport>& answers, int mode) {
    return std::any_of(answers.begin(), answers.end(), [mode](const TerminalReport& r) {
        return r.kind == TerminalReport::Kind::Mode && r.number == mode && r.value >= 1 &&
               r.value <= 4;
    });
}

bool HasColour(const std::vector<TerminalReport>& answers, int entry) {
    return std::any_of(answers.begin(), answers.end(), [entry](const TerminalReport& r) {
        return r.kind == TerminalReport::Kind::Colour && r.number == entry;
    });
}

constexpr int kMinimumColumns = ScreenColumns;
constexpr int kMinimumRows = ScreenRows;

}  // namespace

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
    const char* name = type ? type : std::getenv("TERM");
    charset_ = FollowLocale();
    if (!name || !*name) {
        throw ProgramExit{
            1, {"Veltaro cannot start: TERM, the type of the terminal, is not set."}, false};
    }
    if (!entry_.Load(name, -1)) {
        throw ProgramExit{
            1, {std::string("Veltaro cannot use this terminal (TERM=") + name + ")."}, false};
    }
    if (Capability("cup").empty()) {
        entry_.Free();
        throw ProgramExit{1,
                          {std::string("Veltaro cannot use this terminal (TERM=") + name +
                           "): it cannot move its cursor."},
                          false};
    }
    TakeProgramModes();
    FollowWindowSize();
    if (HasColours()) colours_ = ChooseColourMode(tigetnum("colors"), tigetnum("pairs"));
    // The mouse reports are asked for when the screen opens.
    mouse_ = !Capability("kmous").empty();
    shapes_ = !Capability("Ss").empty();
    type_ = name;
    MakePainter(TerminfoColourNames(name));
    if (XtermLike(name)) {
        // Set once the terminal says it knows them.
        if (mouse_) askModes_.push_back(kMotionMode);
        askModes_.insert(askModes_.end(), std::begin(kAltModes), std::end(kAltModes));
        askPalette_ = colours_ != ColourMode::None && tigetnum("colors") < 256 &&
                      TerminfoColourNames(name, 256) != ColourNames::Palette;
    } else {
        motionWanted_ = true;
    }
    // Without an alternate screen, the program's screen is cleared away at
    // the end instead: the console cannot give back what was there.
    clearAtEnd_ = Capability("smcup").empty() || Capability("rmcup").empty();
    // Until the screen opens, only the terminal modes are the program's to
    // put back.
    PrepareSignalSequences();
    TakeResizeSignal();
}

// The entry can set colours in pairs of a foreground and a background.
bool LinuxTerminal::HasColours() const {
    const bool ansi = !Capability("setaf").empty() && !Capability("setab").empty();
    const bool other = !Capability("setf").empty() && !Capability("setb").empty();
    return tigetnum("colors") >= 0 && tigetnum("pairs") >= 0 &&
           (ansi || other || !Capability("scp").empty());
}

void LinuxTerminal::OpenScreen() {
    QueueOpening();
    WriteRaw(opening_.data(), opening_.size());
    opening_.clear();
}

// What opens the program's screen goes out with its first update: the
// alternate screen, the whole screen as the scroll region, insert mode off,
// the margins and the colours as the entry has them, the keypad mode, the
// mouse reports and the private modes.
void LinuxTerminal::QueueOpening() {
    if (!IsOpen() || screenOpen_) return;
    AwaitAnswers();
    Select();
    screenOpen_ = true;
    opening_ = Plain("smcup");
    const std::string csr = Capability("csr");
    if (!csr.empty()) opening_ += ExpandCode(csr, 0, rows_ - 1);
    opening_ += Plain("rmir");
    if (Flag("am")) opening_ += Plain("smam");
    opening_ += Plain("op") + Plain("smkx");
    if (mouse_) opening_ += MouseReports(true);
    motion_ = mouse_ && motionWanted_;
    opening_ += ModesOn();
    PrepareSignalSequences();
}

// The mouse's button reports on or off: the entry's XM, else xterm's 1000.
std::string LinuxTerminal::MouseReports(bool on) const {
    const std::string cap = Capability("XM");
    if (cap.empty()) return on ? "\033[?1000h" : "\033[?1000l";
    return WithParameter(cap, on ? 1 : 0);
}

// The terminal's modes for the program: each key as it is typed, no echo, a
// carriage return read as itself and a line feed written as itself, no flush
// of what was typed at a signal. Ctrl-C asks the program to quit as a key
// does, so the terminal sends its interrupt character as a byte; the other
// signal characters (Ctrl-Z, Ctrl-\) keep their meaning. The signal handlers
// take these modes back after Ctrl-Z; Close puts the shell's back.
void LinuxTerminal::TakeProgramModes() {
    if (!haveShellModes_) return;
    termios modes = shellModes_;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_lflag |= ISIG | NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    const bool interrupt = modes.c_cc[VINTR] != _POSIX_VDISABLE;
    if (interrupt) modes.c_cc[VINTR] = _POSIX_VDISABLE;
    if (tcsetattr(inFd_, TCSADRAIN, &modes) != 0) return;
    if (interrupt) interrupt_ = shellModes_.c_cc[VINTR];
    programModes_ = modes;
    haveProgramModes_ = true;
}

void LinuxTerminal::WriteConsoleLine(std::string_view line) {
    consoleLines_.push_back(ConsoleLineText(line, OutputCharsetNamed(charset_)) + "\r\n");
    if (IsOpen() && screenOpen_) return;
    // The terminal modes of the program leave a line feed without its
    // carriage return: both are written.
    WriteRaw(consoleLines_.back().data(), consoleLines_.back().size());
    consoleShown_ = consoleLines_.size();
}

void LinuxTerminal::WriteConsoleLines(std::size_t from) const {
    for (std::size_t i = from; i < consoleLines_.size(); ++i) {
        WriteRaw(consoleLines_[i].data(), consoleLines_[i].size());
    }
}

LinuxTerminal::~LinuxTerminal() {
    Close();
}

void LinuxTerminal::MakePainter(ColourNames names) {
    names_ = names;
    TerminalCodes codes = TerminfoCodes(colours_, shapes_, names_);
    codes.charset = charset_;
    painter_.emplace(std::move(codes), colours_);
}

std::string LinuxTerminal::Questions() const {
    return QuestionsFor(askPalette_, askModes_);
}

void LinuxTerminal::TakeAnswers(const std::vector<TerminalReport>& answers) {
    if (!IsOpen()) return;
    Select();
    if (askPalette_ && HasColour(answers, 255)) {
        colours_ = ColourMode::Sixteen;
        MakePainter(TerminfoColourNames(type_.c_str(), 256));
    }
    motionWanted_ = motionWanted_ || Knows(answers, kMotionMode);
    std::string alt;
    for (int mode : kAltModes) {
        if (!Knows(answers, mode)) continue;
        if (!alt.empty()) alt += ';';
        alt += std::to_string(mode);
    }
    altModes_ = alt;
    // Answers are asked for before the screen opens; should it be open, the
    // modes go out now.
    if (!screenOpen_) return;
    motion_ = mouse_ && motionWanted_;
    const std::string modes = ModesOn();
    WriteRaw(modes.data(), modes.size());
    PrepareSignalSequences();
}

void LinuxTerminal::AwaitAnswers() {
    if (awaitAnswers_) std::exchange(awaitAnswers_, {})();
}

// The private modes set for the run.
std::string LinuxTerminal::ModesOn() const {
    std::string modes;
    if (motion_) modes += kMotionOn;
    if (!altModes_.empty()) modes += AltEscapeOn(altModes_);
    return modes;
}

void LinuxTerminal::PrepareSignalSequences() {
    g_signal.active = 0;
    g_signal.left = 0;
    g_signal.redraw = 0;
    g_signal.inFd = inFd_;
    g_signal.outFd = outFd_;
    g_signal.shellModes = shellModes_;
    g_signal.haveShellModes = haveShellModes_;
    g_signal.programModes = programModes_;
    g_signal.haveProgramModes = haveProgramModes_;
    g_signal.leave.Set(std::string());
    g_signal.enter.Set(std::string());
    g_signal.cursor = 1;
    g_signal.shape = -1;
    if (screenOpen_) PrepareScreenSequences();
    g_owner = this;
    g_signal.active = 1;
}

void LinuxTerminal::PrepareScreenSequences() {
    const std::string cnorm = Capability("cnorm");
    // CAN first: it ends any escape sequence that the signal cut short.
    std::string leave = "\030";
    if (motion_) leave += kMotionOff;
    if (mouse_) leave += MouseReports(false);
    leave += Plain("rmacs") + Capability("sgr0") + cnorm;
    if (shapes_) leave += kShapeDefault;
    if (!altModes_.empty()) leave += AltEscapeOff(altModes_);
    leave += Capability("rmkx") + Capability("rmcup");
    if (clearAtEnd_) leave += ClearToBottom();
    std::string enter = Capability("smcup") + Capability("smkx");
    if (mouse_) enter += MouseReports(true);
    enter += ModesOn();
    const std::string cvvis = Capability("cvvis");
    // The handlers send no padding: vt100's sgr0 and vt220's rmacs carry some.
    g_signal.leave.Set(WithoutPadding(leave));
    g_signal.enter.Set(WithoutPadding(enter));
    g_signal.cursorOf[0].Set(Capability("civis"));
    g_signal.cursorOf[1].Set(cnorm);
    g_signal.cursorOf[2].Set(cvvis.empty() ? cnorm : cvvis);
    if (shapes_) {
        const std::string ss = Capability("Ss");
        g_signal.shapeOf[0].Set(WithParameter(ss, 4));  // steady underline
        g_signal.shapeOf[1].Set(WithParameter(ss, 2));  // steady block
    }
}

std::string LinuxTerminal::ClearToBottom() const {
    // The cursor to the first column of the bottom line, for the shell's
    // prompt.
    std::string s = Plain("clear");
    const std::string cup = Capability("cup");
    if (!cup.empty()) s += ExpandCode(cup, rows_ - 1, 0);
    return s;
}

void LinuxTerminal::Select() const {
    entry_.Select();
}

void LinuxTerminal::WriteRaw(const char* bytes, std::size_t length) const {
    WriteAll(outFd_, bytes, length);
}

// The update, after what opens the screen if it has not gone out yet: one
// write.
void LinuxTerminal::Send() {
    if (!opening_.empty()) {
        output_.insert(0, opening_);
        opening_.clear();
    }
    WriteAll(outFd_, output_.data(), output_.size());
    if (painter_->CursorVisibility() >= 0) g_signal.cursor = painter_->CursorVisibility();
    g_signal.shape = painter_->CursorShape();
}

void LinuxTerminal::ShowNotice() {
    output_.clear();
    painter_->PaintNotice(SmallTerminalNotice(columns_, rows_), columns_, rows_, output_);
    Send();
    noticeShown_ = true;
}

void LinuxTerminal::Present(const Screen& screen) {
    if (!IsOpen()) return;
    QueueOpening();
    Select();
    presented_ = true;
    if (&screen != &shown_) shown_ = screen;
    if (columns_ < kMinimumColumns || rows_ < kMinimumRows) {
        if (!noticeShown_) ShowNotice();
        return;
    }
    noticeShown_ = false;
    output_.clear();
    painter_->SetTerminalSize(columns_, rows_);
    painter_->Paint(shown_, output_);
    Send();
}

void LinuxTerminal::Redraw() {
    if (!IsOpen()) return;
    Select();
    painter_->Forget();
    noticeShown_ = false;
    if (presented_) Present(shown_);
}

void LinuxTerminal::ServiceSignals() {
    if (g_owner == this && g_signal.redraw) {
        g_signal.redraw = 0;
        FollowWindowSize();
        Redraw();
    }
}

// The window's size, from the terminal itself (not from LINES and COLUMNS,
// which a shell may have exported before a resize); else the entry's.
void LinuxTerminal::FollowWindowSize() {
    winsize size{};
    if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
        return;
    }
    if (rows_ > 0) return;
    rows_ = tigetnum("lines") > 0 ? tigetnum("lines") : ScreenRows;
    columns_ = tigetnum("cols") > 0 ? tigetnum("cols") : ScreenColumns;
}

// The entry's bell, else its flash; with what opens the screen if it has not
// gone out yet.
void LinuxTerminal::Bell() {
    if (!IsOpen()) return;
    QueueOpening();
    Select();
    output_ = Plain("bel");
    if (output_.empty()) output_ = Plain("flash");
    Send();
}

// The program's own modes off, the cursor to the bottom line and out of the
// alternate screen and the keypad mode, in one write.
void LinuxTerminal::LeaveScreen() {
    output_.clear();
    if (painter_) painter_->Leave(output_);
    if (shapes_ && painter_ && painter_->CursorShape() >= 0) output_ += kShapeDefault;
    if (motion_) output_ += kMotionOff;
    if (!altModes_.empty()) output_ += AltEscapeOff(altModes_);
    if (mouse_) output_ += MouseReports(false);
    output_ += ExpandCode(Capability("cup"), rows_ - 1, 0);
    output_ += Plain("rmcup") + Plain("rmkx");
    WriteRaw(output_.data(), output_.size());
}

void LinuxTerminal::Close(bool keepScreen) {
    if (!IsOpen()) return;
    AwaitAnswers();
    Select();
    if (screenOpen_) LeaveScreen();
    if (haveShellModes_) ::tcsetattr(inFd_, TCSADRAIN, &shellModes_);
    const bool cleared = clearAtEnd_ && screenOpen_;
    if (cleared) {
        const std::string clear = ClearToBottom();
        WriteRaw(clear.data(), clear.size());
    }
    WriteConsoleLines(cleared ? 0 : consoleShown_);
    entry_.Free();
    if (g_owner == this) {
        g_signal.active = 0;
        g_owner = nullptr;
        GiveResizeSignalBack();
    }
    if (keepScreen && presented_) {
        // The program's last screen, as text on the normal screen, for the
        // lines printed after it, in the locale's charset and without the
        // alternate character set.
        const std::array<CellGlyph, 256> glyphs = CellGlyphs(charset_, std::string());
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
            for (int x = 1; x <= end; ++x) {
                const CellGlyph& glyph = glyphs[shown_.at(x, y).ch];
                row.append(glyph.bytes, glyph.length);
            }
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
