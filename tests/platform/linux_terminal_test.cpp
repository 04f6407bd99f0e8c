// The terminal backend: the DOS attribute to colour mapping on its own, then
// the real backend on a pseudo-terminal, judged by what it sends.
#include "platform/linux_terminal.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/linux_keyboard.h"
#include "platform/program_exit.h"
#include "platform/pty_harness.h"
#include "support/private_locale.h"
#include "support/xterm_colours.h"
#include "values/cp437.h"

namespace platform {
namespace {

TEST(Colours, DosOrderToCursesOrder) {
    const short want[16] = {COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
                            COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
                            COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
                            COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8};
    for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(CursesColour(dos), want[dos]) << dos;
}

TEST(Colours, ModeFollowsWhatTheTerminalOffers) {
    EXPECT_EQ(ChooseColourMode(256, 65536), ColourMode::Sixteen);
    EXPECT_EQ(ChooseColourMode(16, 256), ColourMode::Sixteen);
    EXPECT_EQ(ChooseColourMode(8, 64), ColourMode::Eight);  // tmux's screen, the Linux console
    EXPECT_EQ(ChooseColourMode(256, 64), ColourMode::Eight);
    EXPECT_EQ(ChooseColourMode(0, 0), ColourMode::None);
    // Pair 0 cannot be set: sixteen foregrounds on eight backgrounds need 129
    // pairs, eight on eight 64.
    EXPECT_EQ(ChooseColourMode(16, 128), ColourMode::Eight);
    EXPECT_EQ(ChooseColourMode(16, 129), ColourMode::Sixteen);
    EXPECT_EQ(ChooseColourMode(8, 63), ColourMode::None);
    EXPECT_EQ(PairCount(ColourMode::Eight), 63);  // pair 0 is the terminal's own
}

// Where the terminal has 256 colours the VGA palette goes out, in direct
// colours where it takes them; the user's own palette where the terminal has
// no more than sixteen, or where the user asks for it.
TEST(Colours, NamesFollowTheTerminalAndTheUser) {
    struct Case {
        int colours;
        bool rgb;
        const char* term;
        const char* colorterm;
        const char* ownPalette;
        ColourNames names;
    };
    const Case cases[] = {
        {256, false, "xterm-256color", nullptr, nullptr, ColourNames::Cube},
        {256, true, "xterm-256color", nullptr, nullptr, ColourNames::Rgb},  // Tc
        {0x1000000, true, "xterm-direct", nullptr, nullptr, ColourNames::Rgb},
        {256, false, "xterm-256color", "truecolor", nullptr, ColourNames::Rgb},
        {256, false, "tmux-256color", "24bit", nullptr, ColourNames::Rgb},
        {256, false, "xterm-256color", "yes", nullptr, ColourNames::Cube},
        {256, false, "xterm-256color", "", nullptr, ColourNames::Cube},
        // GNU screen passes $COLORTERM on but takes no direct colours.
        {256, false, "screen-256color", "truecolor", nullptr, ColourNames::Cube},
        {256, false, "xterm-256color", "truecolor", "1", ColourNames::Palette},
        {0x1000000, true, "xterm-direct", nullptr, "yes", ColourNames::Palette},
        {256, false, "xterm-256color", nullptr, "0", ColourNames::Cube},
        {256, false, "xterm-256color", nullptr, "", ColourNames::Cube},
        {16, false, "xterm-16color", "truecolor", nullptr, ColourNames::Palette},
        {8, false, "xterm", nullptr, nullptr, ColourNames::Palette},
        // 88 colours: a cube of 4 x 4 x 4, whose entries are not those of 256.
        {88, false, "xterm-88color", nullptr, nullptr, ColourNames::Palette},
        {88, false, "rxvt-unicode", "truecolor", nullptr, ColourNames::Palette},
        {-1, false, "vt100", nullptr, nullptr, ColourNames::Palette},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseColourNames(c.colours, c.rgb, c.term, c.colorterm, c.ownPalette), c.names)
            << c.term << " " << (c.colorterm ? c.colorterm : "-") << " "
            << (c.ownPalette ? c.ownPalette : "-");
    }
}

// The table of cube entries holds, for each VGA colour, the entry of the cube
// and the grey ramp nearest to it, in RGB and in CIELAB alike.
TEST(Colours, TheCubeEntriesAreTheNearestToTheVgaPalette) {
    using velt::test::Channel;
    using velt::test::XtermRgb;
    const auto rgbDistance = [](std::uint32_t a, std::uint32_t b) {
        double d = 0;
        for (int shift : {16, 8, 0}) d += std::pow(Channel(a, shift) - Channel(b, shift), 2);
        return d;
    };
    const auto lab = [](std::uint32_t rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const double r = linear(Channel(rgb, 16)), g = linear(Channel(rgb, 8)),
                     b = linear(Channel(rgb, 0));
        const auto f = [](double t) {
            return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
        };
        // D65 white.
        const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
        const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
        const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
        return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
    };
    const auto labDistance = [&](std::uint32_t a, std::uint32_t b) {
        const auto p = lab(a), q = lab(b);
        return std::pow(p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2);
    };
    for (int dos = 0; dos < 16; ++dos) {
        const std::uint32_t vga = VgaColour(dos);
        const int chosen = VgaCubeColour(dos);
        ASSERT_GE(chosen, 16) << dos;
        ASSERT_LT(chosen, 256) << dos;
        for (int other = 16; other < 256; ++other) {
            EXPECT_LE(rgbDistance(XtermRgb(chosen), vga), rgbDistance(XtermRgb(other), vga))
                << dos << ": " << other;
            EXPECT_LE(labDistance(XtermRgb(chosen), vga), labDistance(XtermRgb(other), vga))
                << dos << ": " << other;
        }
    }
    EXPECT_EQ(VgaColour(6), 0xAA5500u);  // brown, not dark yellow
    EXPECT_EQ(VgaColourSgr(ColourNames::Cube, false, 7), "\033[38;5;248m");
    EXPECT_EQ(VgaColourSgr(ColourNames::Rgb, true, 6), "\033[48;2;170;85;0m");
}

// Every attribute shows its own foreground on its own background, whatever
// pair carries it; a character in its own background colour shows as a blank.
TEST(Colours, EveryAttributeInSixteenAndEightColours) {
    for (ColourMode mode : {ColourMode::Sixteen, ColourMode::Eight}) {
        std::set<short> pairs;
        for (int attr = 0; attr < 128; ++attr) {
            const int fg = attr & 15, bg = attr >> 4;
            const CellStyle s = StyleOf(static_cast<std::uint8_t>(attr), mode, false);
            ASSERT_GE(s.pair, 1);
            ASSERT_LE(s.pair, PairCount(mode));
            pairs.insert(s.pair);
            const PairColours c = ColoursOfPair(mode, s.pair);
            EXPECT_EQ(c.bg, CursesColour(bg)) << attr;
            EXPECT_FALSE(s.reverse || s.underline) << attr;
            if (fg == bg) {
                EXPECT_TRUE(s.blank) << attr;
                continue;
            }
            EXPECT_FALSE(s.blank) << attr;
            if (mode == ColourMode::Sixteen) {
                EXPECT_EQ(c.fg, CursesColour(fg)) << attr;
                EXPECT_FALSE(s.bold) << attr;
            } else if (attr != 0x5D) {
                EXPECT_EQ(c.fg, CursesColour(fg & 7)) << attr;
                EXPECT_EQ(s.bold, fg >= 8) << attr;
            }
        }
        if (mode == ColourMode::Eight) {
            EXPECT_EQ(static_cast<int>(pairs.size()), PairCount(mode));
        }
    }
    // The one combination without a pair of its own: light magenta on
    // magenta, drawn bright white on magenta.
    const CellStyle s = StyleOf(0x5D, ColourMode::Eight, false);
    EXPECT_EQ(ColoursOfPair(ColourMode::Eight, s.pair), (PairColours{COLOR_WHITE, COLOR_MAGENTA}));
    EXPECT_TRUE(s.bold);
    // Blinking is not shown; the background stays dark.
    EXPECT_EQ(StyleOf(0x9E, ColourMode::Sixteen, false), StyleOf(0x1E, ColourMode::Sixteen, false));
}

TEST(Colours, MonochromeAttributes) {
    struct Case {
        std::uint8_t attr;
        CellStyle none;  // on a terminal without colours
    };
    const Case cases[] = {
        {0x07, {0, false, false, false, false}},
        {0x0F, {0, true, false, false, false}},
        {0x70, {0, false, true, false, false}},
        {0x01, {0, false, false, true, false}},
        {0x09, {0, true, false, true, false}},
        {0x00, {0, false, false, false, true}},
        // Black on any background but grey shows nothing, as on the adapter.
        {0x10, {0, false, false, false, true}},
        {0x30, {0, false, false, false, true}},
        {0x68, {0, false, false, false, true}},
        {0x78, {0, false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleOf(c.attr, ColourMode::None, true), c.none) << int(c.attr);
    const CellStyle reverse = StyleOf(0x70, ColourMode::Eight, true);
    EXPECT_EQ(ColoursOfPair(ColourMode::Eight, reverse.pair),
              (PairColours{COLOR_BLACK, COLOR_WHITE}));
    const CellStyle intense = StyleOf(0x0F, ColourMode::Sixteen, true);
    EXPECT_EQ(ColoursOfPair(ColourMode::Sixteen, intense.pair),
              (PairColours{COLOR_WHITE + 8, COLOR_BLACK}));
    EXPECT_TRUE(StyleOf(0x01, ColourMode::Sixteen, true).underline);
    const CellStyle nothing = StyleOf(0x40, ColourMode::Sixteen, true);
    EXPECT_TRUE(nothing.blank);
    EXPECT_EQ(ColoursOfPair(ColourMode::Sixteen, nothing.pair).bg, COLOR_BLACK);
}

// A terminal without colours, in the colour video mode: a background shows
// as reverse video, a bright foreground as bold, and a dark one on its own
// colour as a blank, but a bright one on its own dark colour stays readable.
TEST(Colours, NoColourTerminalInTheColourMode) {
    struct Case {
        std::uint8_t attr;
        CellStyle style;
    };
    const Case cases[] = {
        {0x07, {0, false, false, false, false}}, {0x70, {0, false, true, false, false}},
        {0x1E, {0, true, true, false, false}},   {0x00, {0, false, false, false, true}},
        {0x11, {0, false, true, false, true}},   {0x19, {0, true, true, false, false}},
        {0x4C, {0, true, true, false, false}},   {0x08, {0, true, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleOf(c.attr, ColourMode::None, false), c.style) << int(c.attr);
}

TEST(Notice, FitsTheTerminal) {
    EXPECT_EQ(SmallTerminalNotice(120, 20),
              std::vector<std::string>{
                  "Veltaro needs a terminal of at least 80 x 25; this one is 120 x 20."});
    EXPECT_EQ(SmallTerminalNotice(60, 30),
              (std::vector<std::string>{"Veltaro needs a terminal of at least 80 x 25;",
                                        "this one is 60 x 30."}));
    for (const std::string& line : SmallTerminalNotice(20, 5)) EXPECT_LE(line.size(), 20u);
    EXPECT_EQ(SmallTerminalNotice(40, 1).size(), 1u);
}

bool Contains(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

void Write(Screen& s, int x, int y, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
        s.at(x, y) = Cell{static_cast<std::uint8_t>(c), attr};
        ++x;
    }
}

// A main screen as the program draws it: a blue desktop, a status line, rows
// of records with one highlighted.
Screen Desktop(int highlightRow) {
    Screen s;
    for (Cell& c : s.cells) c = Cell{' ', 0x17};
    Write(s, 1, 1, " Veltaro \xB3 12 records \xB3 Sunday March 3, 1991", 0x70);
    for (int row = 3; row <= 22; ++row) {
        std::string line = "Person number " + std::to_string(row) + ", Some Street, Some Town";
        line.resize(75, ' ');
        Write(s, 3, row, line, row == highlightRow ? 0x70 : 0x17);
    }
    s.cursor.visible = false;
    return s;
}

class TerminalOnPty : public ::testing::Test {
  protected:
    // A terminal that answers as stock xterm does, with the program's screen
    // open unless openScreen is off.
    void Open(const char* type, int columns = 80, int rows = 25, bool openScreen = true) {
        auto pty = std::make_unique<test::Pty>(columns, rows);
        pty->AnswerAsXterm();
        OpenOn(std::move(pty), type, openScreen);
    }
    void OpenOn(std::unique_ptr<test::Pty> pty, const char* type, bool openScreen = true) {
        pty_ = std::move(pty);
        tcgetattr(pty_->Slave(), &before_);
        terminal_ = std::make_unique<LinuxTerminal>(type, pty_->Slave(), pty_->Slave());
        keyboard_ = std::make_unique<LinuxKeyboard>(*terminal_);
        if (openScreen) terminal_->OpenScreen();
        opening_ = pty_->TakeOutput();
    }
    std::string Present(const Screen& s) {
        terminal_->Present(s);
        return pty_->TakeOutput();
    }
    void TearDown() override {
        keyboard_.reset();
        terminal_.reset();
        pty_.reset();
    }

    std::unique_ptr<test::Pty> pty_;
    std::unique_ptr<LinuxTerminal> terminal_;
    std::unique_ptr<LinuxKeyboard> keyboard_;
    termios before_{};
    std::string opening_;
};

TEST_F(TerminalOnPty, OpensTheAlternateScreenWithMotionReports) {
    Open("xterm");
    EXPECT_TRUE(Contains(opening_, "\033[?1049h"));
    // Motion reports are asked for after the entry's button reports, which
    // would otherwise replace them.
    const auto buttons = opening_.rfind("\033[?1006;1000h");
    const auto motion = opening_.rfind("\033[?1003h");
    ASSERT_NE(motion, std::string::npos);
    ASSERT_NE(buttons, std::string::npos);
    EXPECT_LT(buttons, motion);
}

// Moving the highlight bar from one record to the next rewrites two 75-column
// rows; only they leave the process, and an unchanged screen sends nothing.
TEST_F(TerminalOnPty, OnlyChangedCellsAreSent) {
    for (const char* type : {"xterm-256color", "screen", "linux"}) {
        Open(type);
        const std::string first = Present(Desktop(5));
        EXPECT_GT(first.size(), 800u) << type;
        const std::string moved = Present(Desktop(6));
        EXPECT_LE(moved.size(), 230u) << type;
        EXPECT_TRUE(Contains(moved, "Person number 5")) << type;
        EXPECT_TRUE(Contains(moved, "Person number 6")) << type;
        EXPECT_FALSE(Contains(moved, "Person number 7")) << type;
        EXPECT_EQ(Present(Desktop(6)), "") << type;
        TearDown();
    }
}

TEST_F(TerminalOnPty, GlyphsAndColoursGoOutAsUtf8AndSgr) {
    unsetenv("COLORTERM");
    unsetenv(kOwnPaletteVariable);
    Open("xterm-256color");
    EXPECT_EQ(terminal_->Names(), ColourNames::Cube);
    Screen s;
    Write(s, 1, 1, "\x01\xC9\xCD\xBB\x7F\x82", 0x1E);  // yellow on blue
    s.at(10, 2) = Cell{0, 0x07};
    const std::string out = Present(s);
    EXPECT_TRUE(Contains(out, "☺╔═╗⌂é")) << out;
    // The VGA palette's yellow and blue, in one sequence.
    EXPECT_TRUE(Contains(out, "\033[38;5;227;48;5;19m")) << out;

    // The terminal's own bright yellow and blue, when the user asks for them.
    TearDown();
    setenv(kOwnPaletteVariable, "1", 1);
    Open("xterm-256color");
    EXPECT_EQ(terminal_->Names(), ColourNames::Palette);
    const std::string own = Present(s);
    unsetenv(kOwnPaletteVariable);
    EXPECT_TRUE(Contains(own, "\033[93;44m")) << own;

    TearDown();
    Open("screen");
    const std::string eight = Present(s);
    EXPECT_TRUE(Contains(eight, "☺╔═╗⌂é"));
    // Bold for the bright half, in one sequence with both colours, and the
    // reset of the next cell's colours with them too.
    EXPECT_TRUE(Contains(eight, "\033[1;33;44m\xE2\x98\xBA")) << eight;
    EXPECT_TRUE(Contains(eight, "\033[0;37;40m")) << eight;
}

TEST_F(TerminalOnPty, CursorShapeVisibilityAndPlace) {
    Open("xterm");
    Screen s;
    s.cursor = Cursor{12, 7, 0, 7, true};  // block
    std::string out = Present(s);
    EXPECT_TRUE(Contains(out, "\033[?12;25h")) << out;  // curs_set(2)
    EXPECT_TRUE(Contains(out, "\033[2 q")) << out;      // steady block
    EXPECT_TRUE(Contains(out, "\033[7;12H")) << out;
    s.cursor = Cursor{3, 4, 6, 7, true};  // the normal underline
    out = Present(s);
    EXPECT_TRUE(Contains(out, "\033[?25h")) << out;
    EXPECT_TRUE(Contains(out, "\033[4 q")) << out;
    EXPECT_TRUE(Contains(out, "\033[4;3H")) << out;
    s.cursor = Cursor{3, 4, 4, 7, true};  // half a cell is still the normal shape
    EXPECT_FALSE(Contains(Present(s), " q"));
    s.cursor.visible = false;
    EXPECT_TRUE(Contains(Present(s), "\033[?25l"));
    s.cursor = Cursor{3, 4, 0x20, 7, true};  // switched off through its start line
    EXPECT_FALSE(Contains(Present(s), "\033[?25h"));
}

TEST_F(TerminalOnPty, CloseLeavesEverythingAsFound) {
    Open("xterm");
    Screen s;
    s.cursor = Cursor{1, 1, 0, 7, true};
    Present(s);
    termios during{};
    tcgetattr(pty_->Slave(), &during);
    EXPECT_NE(during.c_lflag & (ICANON | ECHO), before_.c_lflag & (ICANON | ECHO));
    terminal_->Close();
    const std::string out = pty_->TakeOutput();
    EXPECT_TRUE(Contains(out, "\033[?1003l")) << out;
    EXPECT_TRUE(Contains(out, "\033[?1006;1000l")) << out;
    EXPECT_TRUE(Contains(out, "\033[0 q")) << out;
    EXPECT_TRUE(Contains(out, "\033[?1049l")) << out;
    termios after{};
    tcgetattr(pty_->Slave(), &after);
    EXPECT_EQ(std::memcmp(&after, &before_, sizeof after), 0);
    terminal_->Close();  // again: nothing
    EXPECT_EQ(pty_->TakeOutput(), "");
    terminal_->Present(s);
    EXPECT_EQ(pty_->TakeOutput(), "");
}

TEST_F(TerminalOnPty, CloseCanLeaveTheLastScreenOnShow) {
    Open("xterm");
    Screen s;
    Write(s, 1, 1, "Top line \xCD", 0x07);
    Write(s, 5, 3, "third", 0x07);
    Present(s);
    terminal_->Close(true);
    const std::string out = pty_->TakeOutput();
    const auto left = out.find("\033[?1049l");
    ASSERT_NE(left, std::string::npos);
    // The terminal's own newline translation may add carriage returns.
    std::string shown;
    for (char c : out.substr(left + 8)) {
        if (c != '\r') shown += c;
    }
    EXPECT_TRUE(Contains(shown, "Top line ═\n\n    third\n")) << shown;
}

// The console lines of the start reach the normal screen before the
// program's screen opens, one a line and in the locale's charset; a line of
// a run already on the program's screen comes once that is left. Where the
// end clears the screen (no alternate screen), the early lines come again.
TEST_F(TerminalOnPty, ConsoleLinesAreWrittenOutsideTheProgramsScreen) {
    struct Case {
        const char* type;
        const char* opens;   // the sequence that opens the program's screen
        const char* closes;  // the last sequence of the end before the lines
    };
    // Each line ends in a carriage return and a line feed, which the
    // terminal's own newline translation may double once its modes are back.
    const auto withoutReturns = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    for (const Case& c : {Case{"xterm", "\033[?1049h", "\033[?1049l"},
                          Case{"linux", "\033[H\033[J", "\033[25;1H"}}) {
        Open(c.type, 80, 25, false);
        // Nothing that shows: at most the questions an xterm is asked.
        EXPECT_EQ(opening_, terminal_->Questions()) << c.type;
        terminal_->WriteConsoleLine("Invalid Command Line Paramater : /X");
        terminal_->WriteConsoleLine("Caf\x82 \x1B[2J");
        const std::string first = Present(Desktop(5));
        const std::string lines = "Invalid Command Line Paramater : /X\r\nCafé ←[2J\r\n";
        EXPECT_EQ(first.find(lines), 0u) << c.type << ": " << first;
        EXPECT_NE(first.find(c.opens, lines.size()), std::string::npos) << c.type << ": " << first;

        terminal_->WriteConsoleLine("Later line");
        EXPECT_EQ(Present(Desktop(6)).find("Later line"), std::string::npos) << c.type;
        terminal_->Close();
        const std::string end = pty_->TakeOutput();
        const std::size_t closed = end.rfind(c.closes);
        ASSERT_NE(closed, std::string::npos) << c.type << ": " << end;
        const std::string after = withoutReturns(end.substr(closed));
        EXPECT_NE(after.find("Later line\n"), std::string::npos) << c.type << ": " << end;
        const bool cleared = std::string(c.type) == "linux";
        EXPECT_EQ(after.find(withoutReturns(lines)) != std::string::npos, cleared)
            << c.type << ": " << end;
        TearDown();
    }
}

// A terminal smaller than the screen shows a notice until it grows; then the
// whole screen comes back.
TEST_F(TerminalOnPty, SmallTerminalNoticeUntilResized) {
    Open("xterm", 60, 20);
    std::string out = Present(Desktop(5));
    EXPECT_TRUE(Contains(out, "Veltaro needs a terminal of at least 80 x 25;")) << out;
    EXPECT_TRUE(Contains(out, "this one is 60 x 20.")) << out;
    EXPECT_FALSE(Contains(out, "Person number"));
    EXPECT_EQ(Present(Desktop(6)), "");  // the notice stays as it is

    pty_->Resize(100, 30);
    // The terminal's handler asks the keyboard for a redraw, which its next
    // poll makes before it looks for keys.
    raise(SIGWINCH);
    EXPECT_EQ(keyboard_->Poll(0), std::nullopt);
    out = pty_->TakeOutput();
    EXPECT_TRUE(Contains(out, "Person number 6")) << out;
    EXPECT_TRUE(Contains(out, "Person number 22")) << out;
    EXPECT_FALSE(Contains(out, "Veltaro needs"));

    pty_->Resize(79, 25);
    raise(SIGWINCH);
    EXPECT_EQ(keyboard_->Poll(0), std::nullopt);
    EXPECT_TRUE(Contains(pty_->TakeOutput(), "this one is 79 x 25."));
}

// Under the notice nothing typed acts: keys, an Escape held for the rest of
// a sequence and mouse clicks are dropped as they come, and those typed
// before it came are dropped with them; once the screen is back, keys count.
TEST_F(TerminalOnPty, NothingTypedUnderTheNoticeActs) {
    Open("xterm");
    Present(Desktop(5));
    pty_->Type("a");
    ASSERT_TRUE(keyboard_->Waiting());  // typed while the screen was shown
    pty_->Resize(60, 20);
    raise(SIGWINCH);
    EXPECT_EQ(keyboard_->Poll(0), std::nullopt);
    EXPECT_TRUE(Contains(pty_->TakeOutput(), "this one is 60 x 20."));
    const std::string typed = "\033d\033[21~yy\033[<0;5;5M\033[<0;5;5m\033[<2;9;9M\033";
    pty_->Type(typed);
    // All of it waits for the keyboard, which reads it, and drops it, while
    // the notice is up.
    int unread = 0;
    while (unread < static_cast<int>(typed.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ioctl(pty_->Slave(), FIONREAD, &unread);
    }
    EXPECT_EQ(keyboard_->Poll(0), std::nullopt);
    ioctl(pty_->Slave(), FIONREAD, &unread);
    EXPECT_EQ(unread, 0);
    EXPECT_FALSE(keyboard_->Waiting());
    pty_->Resize(80, 25);
    raise(SIGWINCH);
    pty_->Type("z");
    EXPECT_EQ(keyboard_->Poll(3000), InputEvent::Key('z', 44));
    EXPECT_TRUE(Contains(pty_->TakeOutput(), "Person number 22"));
}

TEST_F(TerminalOnPty, BellRings) {
    Open("screen");
    terminal_->Bell();
    EXPECT_EQ(pty_->TakeOutput(), "\a");
}

// A terminal type that terminfo does not know, one that cannot move its
// cursor (a full screen cannot be drawn on it), and none at all end the
// program with status 1 and say which.
TEST(TerminalOpen, UnusableTypesAreAProgramExit) {
    struct Case {
        const char* type;
        std::string says;
    };
    for (const Case& c : {Case{"no-such-terminal-type", "(TERM=no-such-terminal-type)"},
                          Case{"dumb", "(TERM=dumb): it cannot move its cursor"},
                          Case{"", "TERM, the type of the terminal, is not set"}}) {
        test::Pty pty;
        try {
            LinuxTerminal terminal(c.type, pty.Slave(), pty.Slave());
            ADD_FAILURE() << c.type << " opened";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 1) << c.type;
            ASSERT_EQ(e.lines.size(), 1u) << c.type;
            EXPECT_TRUE(Contains(e.lines[0], c.says)) << e.lines[0];
        }
    }
}

// xterm sends Alt-a as "á" unless asked for ESC a: the modes are asked for
// with the terminal's own setting saved, and that setting is put back at the
// end, by Close and by the signal handlers alike. Other terminals are not
// sent xterm's private modes.
TEST_F(TerminalOnPty, XtermIsAskedForEscapePrefixedAltAndGivenItsSettingBack) {
    const std::string on = "\033[?1036;1039s\033[?1036;1039h", off = "\033[?1036;1039r";
    for (const char* type : {"xterm", "xterm-256color"}) {
        Open(type);
        EXPECT_TRUE(Contains(opening_, on)) << type;
        Present(Desktop(5));
        LeaveTerminalFromSignal();
        EXPECT_TRUE(Contains(pty_->TakeOutput(), off)) << type;
        ReenterTerminalFromSignal();
        EXPECT_TRUE(Contains(pty_->TakeOutput(), on)) << type;
        terminal_->Close();
        const std::string closing = pty_->TakeOutput();
        EXPECT_TRUE(Contains(closing, off)) << type;
        EXPECT_FALSE(Contains(closing, on)) << type;
        TearDown();
    }
    for (const char* type : {"screen", "tmux-256color", "linux", "vt100"}) {
        Open(type);
        Present(Desktop(5));
        terminal_->Close();
        const std::string all = opening_ + pty_->TakeOutput();
        EXPECT_FALSE(Contains(all, "1036")) << type;
        TearDown();
    }
}

// An xterm-like terminal is asked, before the first screen, which of the
// private modes it knows and whether it has colour 255, its attributes last;
// it is sent only the modes it says it knows, and the VGA palette goes out
// where it has colour 255 although its entry says eight colours. st answers
// the attributes alone; a terminal may answer nothing at all.
TEST_F(TerminalOnPty, PrivateModesAndThePaletteFollowTheTerminalsAnswers) {
    unsetenv("COLORTERM");
    unsetenv(kOwnPaletteVariable);
    const std::string attributes = "\033[?64;1;2;6;22c";
    using Answers = std::vector<std::pair<std::string, std::string>>;
    const auto mode = [](const char* m, const char* state) {
        return std::pair<std::string, std::string>(std::string("\033[?") + m + "$p",
                                                   std::string("\033[?") + m + ";" + state + "$y");
    };
    struct Case {
        const char* name;
        const char* type;
        Answers answers;  // empty: stock xterm's
        const char* alt;  // the Alt modes set, or none
        bool motion;
        std::string yellowOnBlue;
    };
    const std::string vga = "\033[38;5;227;48;5;19m", own = "\033[1;33;44m";
    const Case cases[] = {
        {"stock xterm", "xterm", {}, "1036;1039", true, vga},
        {"only 1036", "xterm", {mode("1036", "1"), {"\033[c", attributes}}, "1036", false, own},
        {"modes unknown",
         "xterm",
         {mode("1003", "0"), mode("1036", "0"), mode("1039", "0"), {"\033[c", attributes}},
         nullptr,
         false,
         own},
        {"st", "st-256color", {{"\033[c", attributes}}, nullptr, false, ""},
        {"silent", "xterm", {{"\033[no question\033", ""}}, nullptr, false, own},
    };
    Screen s;
    Write(s, 1, 1, "x", 0x1E);
    for (const Case& c : cases) {
        auto pty = std::make_unique<test::Pty>();
        if (c.answers.empty()) pty->AnswerAsXterm();
        for (const auto& [question, answer] : c.answers) pty->Answer(question, answer);
        OpenOn(std::move(pty), c.type);
        EXPECT_TRUE(Contains(opening_, "\033[?1036$p\033[?1039$p\033[c")) << c.name;
        EXPECT_EQ(Contains(opening_, "\033]4;255;?\033\\"), c.type == std::string("xterm"))
            << c.name;
        const std::string shown = Present(s);
        if (!c.yellowOnBlue.empty()) {
            EXPECT_TRUE(Contains(shown, c.yellowOnBlue)) << c.name;
        }
        terminal_->Close();
        const std::string all = opening_ + shown + pty_->TakeOutput();
        EXPECT_EQ(Contains(all, "\033[?1003h"), c.motion) << c.name;
        EXPECT_EQ(Contains(all, "\033[?1003l"), c.motion) << c.name;
        if (c.alt) {
            const std::string alt = c.alt;
            EXPECT_TRUE(Contains(opening_, "\033[?" + alt + "s\033[?" + alt + "h")) << c.name;
            EXPECT_TRUE(Contains(all, "\033[?" + alt + "r")) << c.name;
        }
        for (const char* m : {"1036", "1039"}) {
            const bool set = c.alt && Contains(c.alt, m);
            EXPECT_EQ(Contains(all, std::string(m) + "h") || Contains(all, std::string(m) + ";"),
                      set)
                << c.name << " " << m;
        }
        TearDown();
    }
}

// The answers are read among the keys: a key typed while they come stays
// for the program, and answers that come too late are dropped as they come.
TEST_F(TerminalOnPty, AnswersNeverReachTheProgramAsKeys) {
    auto pty = std::make_unique<test::Pty>();
    pty->Answer("\033[?1039$p", "k\033[?1039;2$y");
    pty->Answer("\033[c", "\033[?1;2c");
    OpenOn(std::move(pty), "xterm");
    EXPECT_EQ(keyboard_->Poll(3000), InputEvent::Key('k', 37));
    TearDown();

    OpenOn(std::make_unique<test::Pty>(), "xterm");  // a terminal that answers nothing in time
    pty_->Type(
        "\033[?1003;2$y\033[?1036;2$y\033]4;255;rgb:eeee/eeee/eeee\a\033]4;255;rgb:eeee/eeee/"
        "eeee\033\\\033[?64;1c");
    pty_->Type("q");
    EXPECT_EQ(keyboard_->Poll(3000), InputEvent::Key('q', 16));
    EXPECT_FALSE(keyboard_->Waiting());
}

// The answers are awaited while the start goes on, and taken when the
// screen opens; a start that ends before that still reads them, so that
// none is left for the shell as typed input.
TEST_F(TerminalOnPty, AStartEndedBeforeItsScreenLeavesNoAnswerForTheShell) {
    OpenOn(std::make_unique<test::Pty>(), "xterm", false);
    ASSERT_EQ(opening_, terminal_->Questions());
    pty_->TypeArrived("\033[?1036;2$y\033[?1039;2$y\033[?64;1c");
    terminal_->Close();
    int unread = -1;
    ioctl(pty_->Slave(), FIONREAD, &unread);
    EXPECT_EQ(unread, 0);
}

// The user's own palette is no question for the terminal.
TEST_F(TerminalOnPty, TheOwnPaletteIsNotAskedFor) {
    unsetenv("COLORTERM");
    setenv(kOwnPaletteVariable, "1", 1);
    Open("xterm");
    unsetenv(kOwnPaletteVariable);
    EXPECT_FALSE(Contains(opening_, "\033]4;")) << opening_;
    EXPECT_EQ(terminal_->Colours(), ColourMode::Eight);
    EXPECT_EQ(terminal_->Names(), ColourNames::Palette);
}

// The Linux console and vt100 have no alternate screen: the program's last
// screen would stay under the prompt, so it is cleared and the cursor left on
// the bottom line, by Close and by the signal handlers.
TEST_F(TerminalOnPty, WithoutAnAlternateScreenTheScreenIsClearedAtTheEnd) {
    for (const char* type : {"linux", "vt100"}) {
        Open(type);
        Present(Desktop(5));
        terminal_->Close();
        std::string out = pty_->TakeOutput();
        const auto clear = out.rfind("\033[H\033[J");
        ASSERT_NE(clear, std::string::npos) << type << ": " << out;
        EXPECT_TRUE(Contains(out.substr(clear), "\033[25;1H")) << type << ": " << out;
        EXPECT_FALSE(Contains(out.substr(clear), "Person")) << type;
        TearDown();

        Open(type);
        Present(Desktop(5));
        LeaveTerminalFromSignal();
        out = pty_->TakeOutput();
        EXPECT_TRUE(Contains(out, "\033[H\033[J")) << type << ": " << out;
        EXPECT_TRUE(Contains(out, "\033[25;1H")) << type << ": " << out;
        ReenterTerminalFromSignal();
        TearDown();
    }
    Open("xterm");
    Present(Desktop(5));
    terminal_->Close();
    const std::string out = pty_->TakeOutput();  // the alternate screen goes, nothing is cleared
    EXPECT_FALSE(Contains(out.substr(out.rfind("\033[?1049l")), "\033[H\033[2J")) << out;
}

// Outside UTF-8 the screen goes out in the locale's charset, lines in the
// alternate character set, and what is typed is read in that charset: é and
// á typed in Latin-1 are the code page's 130 and 160, never Alt-D.
TEST_F(TerminalOnPty, Latin1LocaleWritesAndReadsLatin1) {
    const std::string latin1 = testing_support::LatinOneLocale();
    if (latin1.empty()) GTEST_SKIP() << "no ISO-8859-1 locale and no localedef";
    testing_support::LocaleForTest locale(latin1);
    Open("xterm");
    Screen s;
    Write(s, 1, 1,
          "\xC9\xCD\xBB M\x81ller \x9C"
          "5",
          0x07);
    const std::string out = Present(s);
    EXPECT_TRUE(Contains(out,
                         "M\xFCller \xA3"
                         "5"))
        << out;
    EXPECT_TRUE(Contains(out, "\033(0lqk\033(B")) << out;
    EXPECT_FALSE(Contains(out, "\xC3")) << out;  // no UTF-8
    // Every letter and sign of the code page that Latin-1 has, in one burst.
    std::string bytes;
    std::vector<InputEvent> want;
    for (int code = 128; code < 256; ++code) {
        const char32_t u = values::Cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (u < 0xA0 || u > 0xFF) continue;
        bytes += static_cast<char>(u);
        want.push_back(InputEvent::Key(static_cast<std::uint8_t>(code)));
    }
    ASSERT_GE(want.size(), 50u);
    pty_->TypeArrived(bytes);
    std::vector<InputEvent> typed;
    for (auto e = keyboard_->Poll(0); e; e = keyboard_->Poll(0)) typed.push_back(*e);
    EXPECT_EQ(typed, want);
}

// LANG=C: ASCII only, every cell in its column, and bytes above 127 typed
// are characters or nothing, never keys.
TEST_F(TerminalOnPty, CLocaleWritesOnlyAscii) {
    testing_support::LocaleForTest locale("C");
    Open("xterm");
    Screen s = Desktop(5);
    Write(s, 1, 2, "\xC9\xCD\xBB M\x81ller \xB0\xB1\xB2", 0x07);
    const std::string out = Present(s);
    for (unsigned char c : out) ASSERT_LT(c, 0x80) << out;
    EXPECT_TRUE(Contains(out, "\033(0lqk\033(B Muller \033(0aaa")) << out;
    pty_->TypeArrived("\xE1\xC3\xA1x");
    for (auto e = keyboard_->Poll(0); e; e = keyboard_->Poll(0)) {
        EXPECT_TRUE(e->kind != InputEvent::Kind::Key || e->key.ch != 0) << int(e->key.scan);
    }
    terminal_->Close(true);
    for (unsigned char c : pty_->TakeOutput()) ASSERT_LT(c, 0x80);
}

}  // namespace
}  // namespace platform
