// The painter judged by its effect: its bytes go through a small model of an
// ANSI terminal, whose cells must then show the grid, colours and all, for
// terminals with and without erasing in the background colour, column moves
// and the wrap glitch, and with the colours named in each of the three ways.
#include "platform/terminal_painter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/linux_terminal.h"
#include "support/xterm_colours.h"
#include "values/cp437.h"
#include "values/utf8.h"

// Last: its macros would rename what the headers above declare.
#include <curses.h>
#include <term.h>

namespace platform {
namespace {

// Enough of a VT100-like terminal for what the painter sends.
class AnsiModel {
  public:
    // fg, bg: as velt::test::kDirect says.
    using Look = velt::test::SgrPen;
    struct Spot {
        char32_t ch = U' ';
        Look look;
    };

    // How the terminal reads the bytes of characters: UTF-8, ISO-8859-1 or
    // plain ASCII (where a byte above 127 is an error).
    enum class Charset { Utf8, Latin1, Ascii };

    AnsiModel(bool bce, bool xenl, Charset charset = Charset::Utf8)
        : charset_(charset), bce_(bce), xenl_(xenl) {
        cells_.assign(kCells, Spot{U'#', Look{1, 2, true, true, true}});  // garbage
    }

    void Feed(const std::string& bytes) {
        for (unsigned char c : bytes) Byte(c);
    }

    const Spot& At(int x, int y) const { return cells_[static_cast<std::size_t>(y * 80 + x)]; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    bool CursorShown() const { return shown_; }
    bool Scrolled() const { return scrolled_; }
    // A scroll brought a row in erased in a colour: the colour would show
    // beyond column 80 on a wider terminal.
    bool ScrolledInColour() const { return scrolledInColour_; }
    int BadBytes() const { return badBytes_; }
    std::string Text(int y) const {
        std::string out;
        for (int x = 0; x < 80; ++x) values::AppendUtf8(out, At(x, y).ch);
        return out;
    }

  private:
    static constexpr std::size_t kCells = 80 * 25;

    void Put(char32_t ch) {
        if (pending_) {
            pending_ = false;
            column_ = 0;
            Wrap();
        }
        cells_[static_cast<std::size_t>(row_ * 80 + column_)] = Spot{ch, look_};
        last_ = ch;
        if (column_ < 79) {
            ++column_;
        } else if (xenl_) {
            pending_ = true;
        } else {
            column_ = 0;
            Wrap();
        }
    }
    // A wrap past the last row scrolls the screen: the painter must never
    // make one.
    void Wrap() {
        if (row_ == bottom_) scrolled_ = true;
        LineFeed();
    }
    void LineFeed() {
        if (row_ == bottom_) {
            ScrollRegion(+1);
        } else if (row_ < 24) {
            ++row_;
        }
    }
    void ReverseIndex() {
        if (row_ == top_) {
            ScrollRegion(-1);
        } else if (row_ > 0) {
            --row_;
        }
    }
    // +1: the region's rows up by one, a blank row in at its bottom.
    void ScrollRegion(int up) {
        if (bce_ && look_.bg >= 0) scrolledInColour_ = true;
        const auto row = [&](int y) { return cells_.begin() + y * 80; };
        if (up > 0) {
            std::copy(row(top_ + 1), row(bottom_ + 1), row(top_));
            std::fill(row(bottom_), row(bottom_ + 1), Erased());
        } else {
            std::copy_backward(row(top_), row(bottom_), row(bottom_ + 1));
            std::fill(row(top_), row(top_ + 1), Erased());
        }
    }
    Spot Erased() const {
        Spot s;
        if (bce_) s.look.bg = look_.bg;
        return s;
    }
    int Param(std::size_t i, int otherwise) const {
        return i < params_.size() && params_[i] >= 0 ? params_[i] : otherwise;
    }
    void Csi(char final) {
        if (final == 'b' && !private_) {
            // REP: the character written last, again.
            for (int i = 0; i < Param(0, 1); ++i) Put(last_);
            return;
        }
        pending_ = false;
        if (private_) {
            if (final == 'h' || final == 'l') {
                for (int p : params_) {
                    if (p == 25) shown_ = final == 'h';
                }
            }
            return;
        }
        switch (final) {
            case 'H':
                row_ = std::min(Param(0, 1), 25) - 1;
                column_ = std::min(Param(1, 1), 80) - 1;
                break;
            case 'G':
                column_ = std::min(Param(0, 1), 80) - 1;
                break;
            case 'd':
                row_ = std::min(Param(0, 1), 25) - 1;
                break;
            case 'A':
                row_ = std::max(row_ - Param(0, 1), 0);
                break;
            case 'B':
                row_ = std::min(row_ + Param(0, 1), 24);
                break;
            case 'C':
                column_ = std::min(column_ + Param(0, 1), 79);
                break;
            case 'D':
                column_ = std::max(column_ - Param(0, 1), 0);
                break;
            case 'r':
                top_ = Param(0, 1) - 1;
                bottom_ = std::min(Param(1, 25), 25) - 1;
                row_ = column_ = 0;
                break;
            case 'X':
                for (int i = 0; i < Param(0, 1) && column_ + i < 80; ++i) {
                    cells_[static_cast<std::size_t>(row_ * 80 + column_ + i)] = Erased();
                }
                break;
            case 'K':
                for (int x = column_; x < 80; ++x) {
                    cells_[static_cast<std::size_t>(row_ * 80 + x)] = Erased();
                }
                break;
            case 'J':
                for (std::size_t i = static_cast<std::size_t>(row_ * 80 + column_); i < kCells;
                     ++i) {
                    cells_[i] = Erased();
                }
                if (Param(0, 0) == 2) {
                    for (std::size_t i = 0; i < kCells; ++i) cells_[i] = Erased();
                }
                break;
            case 'm':
                look_.Apply(params_);
                // The fonts of ANSI's own entry: 11 the line drawing, 10 the
                // plain one.
                for (int p : params_) {
                    if (p == 10 || p == 11) g0Drawing_ = p == 11;
                }
                break;
            default:
                break;  // the cursor shape and the like
        }
    }
    void Byte(unsigned char c) {
        switch (state_) {
            case State::Escape:
                if (c == '[') {
                    state_ = State::Csi;
                    params_.clear();
                    private_ = false;
                    number_ = -1;
                } else if (c == '(') {
                    state_ = State::Charset;
                } else if (c == 'M') {
                    pending_ = false;
                    ReverseIndex();
                    state_ = State::Ground;
                } else {
                    state_ = State::Ground;
                }
                return;
            case State::Charset:
                g0Drawing_ = c == '0';
                state_ = State::Ground;
                return;
            case State::Csi:
                if (c >= '0' && c <= '9') {
                    number_ = (number_ < 0 ? 0 : number_ * 10) + (c - '0');
                } else if (c == ';') {
                    params_.push_back(number_);
                    number_ = -1;
                } else if (c == '?') {
                    private_ = true;
                } else if (c >= 0x40 && c <= 0x7E) {
                    if (number_ >= 0 || !params_.empty()) params_.push_back(number_);
                    state_ = State::Ground;
                    Csi(static_cast<char>(c));
                }
                return;
            case State::Ground:
                break;
        }
        if (charset_ != Charset::Utf8 && c >= 0x80) {
            if (charset_ == Charset::Ascii || c < 0xA0) {
                ++badBytes_;
                return;
            }
            Put(c);
            return;
        }
        if (c == 0x0E || c == 0x0F) {
            shifted_ = c == 0x0E;  // SO: G1, the line drawing; SI: back to G0
            return;
        }
        if (c >= 0x20 && c < 0x7F && (shifted_ || g0Drawing_)) {
            Put(Drawing(static_cast<char>(c)));
            return;
        }
        if (utf8Left_ > 0) {
            code_ = (code_ << 6) | (c & 0x3F);
            if (--utf8Left_ == 0) Put(code_);
            return;
        }
        if (c == 0x1B) {
            state_ = State::Escape;
        } else if (c == '\r') {
            column_ = 0;
            pending_ = false;
        } else if (c == '\n') {
            pending_ = false;
            LineFeed();
        } else if (c == '\b') {
            if (column_ > 0) --column_;
            pending_ = false;
        } else if (c < 0x20) {
            // SI and the bell change nothing here
        } else if (c < 0x80) {
            Put(c);
        } else if (c >= 0xF0) {
            code_ = c & 0x07;
            utf8Left_ = 3;
        } else if (c >= 0xE0) {
            code_ = c & 0x0F;
            utf8Left_ = 2;
        } else {
            code_ = c & 0x1F;
            utf8Left_ = 1;
        }
    }

    // The VT100 line-drawing set, as it shows.
    static char32_t Drawing(char c) {
        switch (c) {
            case 'q':
                return U'─';
            case 'x':
                return U'│';
            case 'l':
                return U'┌';
            case 'k':
                return U'┐';
            case 'm':
                return U'└';
            case 'j':
                return U'┘';
            case 't':
                return U'├';
            case 'u':
                return U'┤';
            case 'w':
                return U'┬';
            case 'v':
                return U'┴';
            case 'n':
                return U'┼';
            case 'a':
                return U'▒';
            case '0':
                return U'█';
            case 'f':
                return U'°';
            case 'g':
                return U'±';
            case '~':
                return U'·';
            case 'y':
                return U'≤';
            case 'z':
                return U'≥';
            case '{':
                return U'π';
            case '}':
                return U'£';
            case '`':
                return U'◆';
            case ',':
                return U'←';
            case '+':
                return U'→';
            case '.':
                return U'↓';
            case '-':
                return U'↑';
            default:
                return static_cast<char32_t>(c);
        }
    }

    enum class State { Ground, Escape, Csi, Charset } state_ = State::Ground;
    Charset charset_;
    bool g0Drawing_ = false;
    bool shifted_ = false;
    int badBytes_ = 0;
    std::vector<int> params_;
    int number_ = -1;
    bool private_ = false;
    char32_t code_ = 0;
    int utf8Left_ = 0;
    bool bce_;
    bool xenl_;
    std::vector<Spot> cells_;
    Look look_;
    int row_ = 0;
    int column_ = 0;
    int top_ = 0;  // the scroll region
    int bottom_ = 24;
    bool pending_ = false;
    char32_t last_ = U' ';  // the character written last, for REP
    bool shown_ = true;
    bool scrolled_ = false;
    bool scrolledInColour_ = false;
};

std::string Sgr(int n) {
    return "\033[" + std::to_string(n) + "m";
}

struct Kind {
    const char* name;
    ColourMode colours;
    bool bce;
    bool xenl;
    bool hpa;
    bool ech;
    bool scroll;
    ColourNames names;
    bool rep = false;           // repeats a character (REP)
    const char* up = "\033[A";  // one row up: CUU, or RI as on screen
    bool ends = true;           // ends attributes with SGR 22, 24, 27, 39, 49
};

TerminalCodes CodesFor(const Kind& kind) {
    TerminalCodes c;
    c.clear = "\033[H\033[2J";
    c.cup = "\033[%i%p1%d;%p2%dH";
    if (kind.hpa) {
        c.hpa = "\033[%i%p1%dG";
        c.vpa = "\033[%i%p1%dd";
    }
    c.down = "\n";
    c.up = kind.up;
    c.left = "\b";
    c.downBy = "\033[%p1%dB";
    c.upBy = "\033[%p1%dA";
    c.rightBy = "\033[%p1%dC";
    c.leftBy = "\033[%p1%dD";
    if (kind.ech) {
        c.ech = "\033[%p1%dX";
        c.el = "\033[K";
    }
    if (kind.scroll) {
        c.csr = "\033[%i%p1%d;%p2%dr";
        c.ind = "\n";
        c.ri = "\033M";
    }
    c.sgr0 = "\033(B\033[m";
    c.bold = Sgr(1);
    c.reverse = Sgr(7);
    c.underline = Sgr(4);
    if (kind.ends) c.underlineEnd = Sgr(24);
    for (int i = 0; i < 16; ++i) c.foreground[i] = Sgr(i < 8 ? 30 + i : 90 + i - 8);
    for (int i = 0; i < 8; ++i) c.background[i] = Sgr(40 + i);
    if (kind.names != ColourNames::Palette) {
        for (int i = 0; i < 16; ++i)
            c.foreground[i] = VgaColourSgr(kind.names, false, CursesColour(i));
        for (int i = 0; i < 8; ++i)
            c.background[i] = VgaColourSgr(kind.names, true, CursesColour(i));
    }
    c.cursor = {"\033[?25l", "\033[?12l\033[?25h", "\033[?12;25h"};
    c.shape = {"\033[4 q", "\033[2 q"};
    if (kind.rep) c.rep = "%p1%c\033[%p2%{1}%-%db";
    c.backColourErase = kind.bce;
    c.autoMargin = true;
    c.wrapGlitch = kind.xenl;
    return c;
}

// A curses colour as the terminal model sees it named.
int Named(int curses, ColourNames names) {
    if (curses < 0 || names == ColourNames::Palette) return curses;
    if (names == ColourNames::Cube) return VgaCubeColour(CursesColour(curses));
    return velt::test::kDirect | static_cast<int>(VgaColour(CursesColour(curses)));
}

// What a cell of the grid must look like on the terminal. Of a blank, only
// what shows matters: its background, reverse video and underline.
// A test of the character a cell shows, where it is not the cell's own.
using CharCheck = bool (*)(char32_t shown, std::uint8_t cell);

void ExpectShows(const AnsiModel& model, const Screen& screen, ColourMode colours, bool xenl,
                 const std::string& where, ColourNames names = ColourNames::Palette,
                 CharCheck check = nullptr) {
    const bool mono = screen.videoMode == 7;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (!xenl && x == 79 && y == 24) continue;  // never written there
            const Cell& cell = screen.at(x + 1, y + 1);
            const CellStyle style = StyleOf(cell.attr, colours, mono);
            const char32_t ch = style.blank ? U' ' : values::Cp437ToUnicode(cell.ch);
            int fg = -1, bg = -1;
            if (style.pair > 0) {
                const PairColours c = ColoursOfPair(colours, style.pair);
                fg = Named(c.fg, names);
                bg = Named(c.bg, names);
            }
            const AnsiModel::Spot& spot = model.At(x, y);
            // Made only for a message: a string for each cell of each step
            // would cost the sanitizer build most of the test's time.
            const auto at = [&] {
                return where + " at " + std::to_string(x + 1) + "," + std::to_string(y + 1);
            };
            if (check && !style.blank) {
                ASSERT_TRUE(check(spot.ch, cell.ch))
                    << at() << ": cell " << int(cell.ch) << " shows U+" << std::hex
                    << static_cast<unsigned>(spot.ch);
            } else {
                ASSERT_EQ(spot.ch, ch) << at();
            }
            ASSERT_EQ(spot.look.bg, bg) << at();
            ASSERT_EQ(spot.look.reverse, style.reverse) << at();
            ASSERT_EQ(spot.look.underline, style.underline) << at();
            if (spot.ch != U' ') {
                ASSERT_EQ(spot.look.fg, fg) << at();
                ASSERT_EQ(spot.look.bold, style.bold) << at();
            }
        }
    }
}

// Screens of the kind the program draws: a background, boxes and text of a
// few attributes, bars, blank runs, now and then another video mode.
class ScreenMaker {
  public:
    explicit ScreenMaker(unsigned seed) : random_(seed) {}

    void Change(Screen& s) {
        if (Pick(0, 2) == 0) {
            // A list that scrolls: a block of rows moves up or down.
            const int top = Pick(0, 20), bottom = Pick(top + 1, 24);
            const int by = Pick(0, 1) ? Pick(1, 3) : -Pick(1, 3);
            Screen before = s;
            for (int y = top; y <= bottom; ++y) {
                const int from = y + by;
                if (from < top || from > bottom) continue;
                for (int x = 1; x <= 80; ++x) s.at(x, y + 1) = before.at(x, from + 1);
            }
        }
        const int shapes = Pick(0, 4);
        for (int i = 0; i < shapes; ++i) {
            const int x = Pick(1, 80), y = Pick(1, 25);
            const int width = Pick(1, 81 - x), height = Pick(1, std::min(4, 26 - y));
            const std::uint8_t attr = kAttrs[Pick(0, sizeof kAttrs - 1)];
            const int kind = Pick(0, 3);
            for (int row = y; row < y + height; ++row) {
                for (int col = x; col < x + width; ++col) {
                    std::uint8_t ch = ' ';
                    if (kind == 1) ch = static_cast<std::uint8_t>(Pick(0, 255));
                    if (kind == 2) ch = static_cast<std::uint8_t>(Pick('a', 'z'));
                    if (kind == 3) ch = 0xB0;
                    s.at(col, row) = Cell{ch, attr};
                }
            }
        }
        s.cursor = Cursor{Pick(0, 81), Pick(1, 25), static_cast<std::uint8_t>(Pick(0, 7)), 7,
                          Pick(0, 2) != 0};
        if (Pick(0, 30) == 0) s.videoMode = s.videoMode == 3 ? 7 : 3;
    }

  private:
    static constexpr std::uint8_t kAttrs[] = {0x07, 0x17, 0x1E, 0x70, 0x0F, 0x4F, 0x30,
                                              0x00, 0x77, 0x01, 0x09, 0x87, 0xF0, 0x55};
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::mt19937 random_;
};

const Kind kKinds[] = {
    {"xterm-256color", ColourMode::Sixteen, true, true, true, true, true, ColourNames::Palette,
     true},
    {"screen", ColourMode::Eight, false, true, true, false, true, ColourNames::Palette, false,
     "\033M"},
    {"linux", ColourMode::Eight, true, true, true, true, true, ColourNames::Palette},
    {"no colours", ColourMode::None, false, true, true, false, true, ColourNames::Palette},
    {"vt100 without the wrap glitch", ColourMode::None, false, false, false, false, false,
     ColourNames::Palette, false, "\033[A", false},
    {"colours without the wrap glitch", ColourMode::Sixteen, true, false, false, true, false,
     ColourNames::Palette, true},
    {"the VGA palette in the cube", ColourMode::Sixteen, true, true, true, true, true,
     ColourNames::Cube},
    {"the VGA palette in RGB, no erasing", ColourMode::Sixteen, false, true, true, false, true,
     ColourNames::Rgb},
};

TEST(TerminalPainter, EveryUpdateLeavesTheTerminalShowingTheGrid) {
    for (const Kind& kind : kKinds) {
        TerminalPainter painter(CodesFor(kind), kind.colours);
        AnsiModel model(kind.bce, kind.xenl);
        ScreenMaker maker(1991);
        Screen screen;
        for (int step = 0; step < 300; ++step) {
            maker.Change(screen);
            if (step % 97 == 96) {
                // The terminal was cleared behind the painter's back.
                model = AnsiModel(kind.bce, kind.xenl);
                painter.Forget();
            }
            std::string out;
            painter.Paint(screen, out);
            model.Feed(out);
            const std::string where = std::string(kind.name) + ", step " + std::to_string(step);
            ExpectShows(model, screen, kind.colours, kind.xenl, where, kind.names);
            if (testing::Test::HasFatalFailure()) return;
            EXPECT_FALSE(model.Scrolled()) << where;
            EXPECT_FALSE(model.ScrolledInColour()) << where;
            const int visibility = CursorVisibilityOf(screen.cursor, screen.videoMode);
            EXPECT_EQ(model.CursorShown(), visibility != 0) << where;
            if (visibility != 0) {
                EXPECT_EQ(model.Row(), screen.cursor.y - 1) << where;
                EXPECT_EQ(model.Column(), screen.cursor.x - 1) << where;
            }
            std::string again;
            painter.Paint(screen, again);
            EXPECT_EQ(again, "") << where;
        }
    }
}

// The list scrolls by one record: the rows that stay are moved by the
// terminal in a scroll region, only the one that comes in is written.
TEST(TerminalPainter, AListThatMovesIsScrolledNotWrittenAgain) {
    const Kind& kind = kKinds[0];
    TerminalPainter painter(CodesFor(kind), kind.colours);
    AnsiModel model(kind.bce, kind.xenl);
    const auto list = [](int first) {
        Screen s;
        for (Cell& cell : s.cells) cell = Cell{0xB0, 0x17};
        for (int y = 4; y <= 21; ++y) {
            const std::string text = "  Record number " + std::to_string(first + y - 4);
            for (int x = 3; x <= 77; ++x) {
                const std::size_t i = static_cast<std::size_t>(x - 3);
                s.at(x, y) = Cell{static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), 0x1F};
            }
        }
        s.cursor.visible = false;
        return s;
    };
    for (int first : {1, 2, 5, 4}) {
        const Screen screen = list(first);
        std::string out;
        painter.Paint(screen, out);
        model.Feed(out);
        ExpectShows(model, screen, kind.colours, kind.xenl, "first " + std::to_string(first));
        if (first == 2) {
            EXPECT_NE(out.find("\033[4;21r\033[21H\n\033[1;25r"), std::string::npos) << out;
            EXPECT_LT(out.size(), 120u) << out;
        }
        if (first == 4) {
            EXPECT_NE(out.find("\033[4;21r\033[4H\033M\033[1;25r"), std::string::npos) << out;
        }
    }
}

TEST(TerminalPainter, ACursorMoveAloneSendsOnlyTheMove) {
    TerminalPainter painter(CodesFor(kKinds[0]), ColourMode::Sixteen);
    Screen screen;
    screen.cursor = Cursor{10, 5, 6, 7, true};
    std::string out;
    painter.Paint(screen, out);
    screen.cursor.x = 20;
    out.clear();
    painter.Paint(screen, out);
    EXPECT_EQ(out, "\033[20G");
    screen.cursor.y = 6;
    screen.cursor.start = 0;  // now a block
    out.clear();
    painter.Paint(screen, out);
    EXPECT_EQ(out, "\n\033[?12;25h\033[2 q");
    EXPECT_EQ(painter.CursorVisibility(), 2);
    EXPECT_EQ(painter.CursorShape(), 1);
}

// From the cell after one just written, the next cell that changes is
// reached by the shortest move: line feeds, backspaces and the carriage
// return, a count of steps, the row or column alone, or the address with the
// numbers that are 1 left out; of two as short, the one by number.
TEST(TerminalPainter, EachMoveIsTheShortestTheTerminalHas) {
    struct Case {
        const Kind& kind;
        int x, y;  // the next cell, after 'A' was written at 40,10
        std::string move;
    };
    const Case cases[] = {
        {kKinds[0], 41, 11, "\n"},          {kKinds[0], 1, 11, "\n\r"},
        {kKinds[0], 5, 12, "\n\n\033[5G"},  {kKinds[0], 41, 9, "\033[A"},
        {kKinds[1], 41, 9, "\033M"},        {kKinds[0], 38, 10, "\b\b\b"},
        {kKinds[0], 45, 10, "\033[4C"},     {kKinds[0], 70, 10, "\033[70G"},
        {kKinds[0], 41, 1, "\033[1d"},      {kKinds[0], 41, 16, "\033[6B"},
        {kKinds[0], 1, 1, "\033[H"},        {kKinds[0], 1, 20, "\033[20H"},
        {kKinds[0], 5, 1, "\033[;5H"},      {kKinds[0], 5, 20, "\033[20;5H"},
        {kKinds[4], 45, 12, "\n\n\033[4C"},  // no column or row by number
    };
    for (const Case& c : cases) {
        const std::string where =
            std::string(c.kind.name) + " to " + std::to_string(c.x) + "," + std::to_string(c.y);
        TerminalPainter painter(CodesFor(c.kind), c.kind.colours);
        AnsiModel model(c.kind.bce, c.kind.xenl);
        Screen screen;
        screen.cursor.visible = false;
        std::string out;
        painter.Paint(screen, out);
        screen.at(40, 10).ch = 'A';
        painter.Paint(screen, out);
        model.Feed(out);
        screen.at(c.x, c.y).ch = 'B';
        out.clear();
        painter.Paint(screen, out);
        model.Feed(out);
        EXPECT_EQ(out, c.move + "B") << where;
        EXPECT_EQ(model.At(c.x - 1, c.y - 1).ch, U'B') << where;
    }
}

// A row of text over a blank bar, in the forms that cost fewest bytes: blanks
// erased where the terminal erases in colour, a column move over what stays,
// a character that stays written again where that is shorter than a move.
TEST(TerminalPainter, ShortestFormsOfARow) {
    struct Case {
        Kind kind;
        std::string expected;
    };
    const Case cases[] = {
        {kKinds[0], "\033[3;3HAda \033[23bxy.b      \033[51G\033[K"},
        {kKinds[1], "\033[3;3HAda" + std::string(24, ' ') + "xy.b" + std::string(6, ' ') +
                        "\033[51G" + std::string(30, ' ')},
    };
    for (const Case& c : cases) {
        TerminalPainter painter(CodesFor(c.kind), c.kind.colours);
        Screen screen;
        for (Cell& cell : screen.cells) cell = Cell{'.', 0x0F};
        screen.cursor.visible = false;
        std::string out;
        painter.Paint(screen, out);
        for (int x = 3; x <= 80; ++x) {
            if (x != 32 && (x < 40 || x > 50)) screen.at(x, 3).ch = ' ';
        }
        const char* text = "Ada";
        for (int i = 0; i < 3; ++i) screen.at(3 + i, 3).ch = static_cast<std::uint8_t>(text[i]);
        screen.at(30, 3).ch = 'x';
        screen.at(31, 3).ch = 'y';
        screen.at(33, 3).ch = 'b';
        out.clear();
        painter.Paint(screen, out);
        EXPECT_EQ(out, c.expected) << c.kind.name;
        AnsiModel model(c.kind.bce, c.kind.xenl);
        std::string all;
        painter.Forget();
        painter.Paint(screen, all);
        model.Feed(all);
        EXPECT_EQ(model.Text(2).substr(0, 40),
                  ".."
                  "Ada" +
                      std::string(24, ' ') + "xy.b      .")
            << c.kind.name;
    }
}

// The bar leaves a row of the list: every cell of it changes colour. Its
// blank runs are repeated where the terminal has REP; without REP but with
// erasing in colour, one erase takes both runs, and the texts are written
// with moves past the blanks; with neither, the blanks are written.
TEST(TerminalPainter, ARowThatChangesColourTakesTheFewestBytesEachTerminalAllows) {
    const std::string name = "  Desmond Brindle", phone = "01604 203711";
    const std::string blanks27(27, ' '), blanks18(18, ' ');
    struct Case {
        const Kind& kind;
        std::string row;  // after the colour change to white on black
    };
    const Case cases[] = {
        {kKinds[0], name + " \033[26b" + phone + " \033[17b3"},
        {kKinds[2], name + "\033[57X\033[47G" + phone + "\033[77G3"},
        {kKinds[1], name + blanks27 + phone + blanks18 + "3"},
    };
    for (const Case& c : cases) {
        TerminalPainter painter(CodesFor(c.kind), c.kind.colours);
        AnsiModel model(c.kind.bce, c.kind.xenl);
        Screen screen;
        screen.cursor.visible = false;
        const std::string text = name + blanks27 + phone + blanks18 + "3";
        for (int x = 3; x <= 77; ++x) {
            screen.at(x, 4) =
                Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(x - 3)]), 0x70};
        }
        std::string out;
        painter.Paint(screen, out);
        model.Feed(out);
        for (int x = 3; x <= 77; ++x) screen.at(x, 4).attr = 0x0F;
        out.clear();
        painter.Paint(screen, out);
        model.Feed(out);
        const std::size_t sgr = out.find('m');
        ASSERT_NE(sgr, std::string::npos) << c.kind.name << ": " << out;
        EXPECT_EQ(out.substr(sgr + 1), c.row) << c.kind.name;
        ExpectShows(model, screen, c.kind.colours, c.kind.xenl, c.kind.name);
    }
}

// Only a printable ASCII character is repeated with REP: tmux takes REP
// after nothing else, and a run of shade or line characters would be left
// short there. Such a run is written out; an ASCII run beside it repeated.
TEST(TerminalPainter, OnlyAnAsciiCharacterIsRepeated) {
    TerminalCodes codes = CodesFor(kKinds[0]);
    codes.charset = "UTF-8";
    TerminalPainter painter(codes, kKinds[0].colours);
    AnsiModel model(kKinds[0].bce, kKinds[0].xenl);
    Screen screen;
    screen.cursor.visible = false;
    for (int x = 0; x < 20; ++x) screen.at(x, 2) = Cell{0xB0, 0x07};   // shade
    for (int x = 20; x < 40; ++x) screen.at(x, 2) = Cell{0xC4, 0x07};  // line
    for (int x = 40; x < 60; ++x) screen.at(x, 2) = Cell{'x', 0x07};
    std::string out;
    painter.Paint(screen, out);
    model.Feed(out);
    std::string shades, rules;
    for (int i = 0; i < 20; ++i) shades += "\u2591", rules += "\u2500";
    EXPECT_NE(out.find(shades + rules + "x\033[19b"), std::string::npos) << out;
    ExpectShows(model, screen, kKinds[0].colours, kKinds[0].xenl, kKinds[0].name);
}

TEST(TerminalPainter, NoticeOnACleanScreenThenEverythingAgain) {
    TerminalPainter painter(CodesFor(kKinds[0]), ColourMode::Sixteen);
    Screen screen;
    screen.at(1, 1) = Cell{'A', 0x1E};
    std::string out;
    painter.Paint(screen, out);
    out.clear();
    painter.PaintNotice({"Too small.", "Really."}, 60, 20, out);
    EXPECT_EQ(out, "\033[?25l\033(B\033[m\033[H\033[2J\033[10;26HToo small.\033[11;27HReally.");
    EXPECT_EQ(painter.CursorVisibility(), 0);
    out.clear();
    painter.Paint(screen, out);
    EXPECT_EQ(out.rfind("\033(B\033[m\033[H\033[2J", 0), 0u) << out;
    EXPECT_NE(out.find("A"), std::string::npos);
}

TEST(TerminalPainter, LeavingPutsColoursAndCursorBack) {
    TerminalPainter painter(CodesFor(kKinds[0]), ColourMode::Sixteen);
    std::string out;
    painter.Leave(out);
    EXPECT_EQ(out, "\033(B\033[m\033[?12l\033[?25h");
}

TEST(TerminalPainter, PaddingIsTakenOut) {
    EXPECT_EQ(WithoutPadding("\033[%i%p1%d;%p2%dH$<5>"), "\033[%i%p1%d;%p2%dH");
    EXPECT_EQ(WithoutPadding("$<2>\033[m$<3/>\017"), "\033[m\017");
    EXPECT_EQ(WithoutPadding("a$<unterminated"), "a$<unterminated");
    EXPECT_EQ(WithoutPadding(""), "");
}

// An entry whose strings are not in the ANSI forms has them expanded by the
// terminal's own interpreter.
TEST(TerminalPainter, OtherFormsGoThroughTheExpander) {
    TerminalCodes codes = CodesFor(kKinds[3]);
    codes.cup = "cup(%p1%d,%p2%d)";
    codes.down.clear();  // and no way down but the address
    codes.downBy.clear();
    codes.vpa.clear();
    codes.expand = [](const std::string& code, int first, int second) {
        return code.substr(0, 3) + "<" + std::to_string(first) + "," + std::to_string(second) + ">";
    };
    TerminalPainter painter(codes, ColourMode::None);
    Screen screen;
    screen.cursor.visible = false;
    std::string out;
    painter.Paint(screen, out);
    screen.at(5, 2).ch = 'Z';
    out.clear();
    painter.Paint(screen, out);
    EXPECT_EQ(out, "cup<1,4>Z");
}

// The terminfo entries the program meets, set up as the program sets them
// up, in an environment with and without $COLORTERM and the variable that
// asks for the terminal's own palette.
struct EntryCase {
    const char* term;
    const char* colorterm;   // null: not set
    const char* ownPalette;  // null: not set
    ColourNames names;
    std::string whiteOnBlue;  // the change of both colours to 15 on 1
};

void SetOrUnset(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// Every foreground on every background, painted for a terminal of the entry
// and decoded by the model to what stock xterm shows: the VGA palette, exact
// in direct colours and within the cube's steps in 256 colours; with the
// terminal's own palette, the very bytes of a 16-colour xterm.
TEST(TerminalPainter, TheSixteenColoursAsEachTerminalIsToldThem) {
    const std::string palette = "\033[97;44m";
    const EntryCase cases[] = {
        {"xterm-16color", nullptr, nullptr, ColourNames::Palette, palette},
        {"xterm-88color", nullptr, nullptr, ColourNames::Palette, palette},
        {"xterm-256color", nullptr, nullptr, ColourNames::Cube, "\033[38;5;231;48;5;19m"},
        {"xterm-direct", nullptr, nullptr, ColourNames::Rgb, "\033[38;2;255;255;255;48;2;0;0;170m"},
        {"xterm-256color", "truecolor", nullptr, ColourNames::Rgb,
         "\033[38;2;255;255;255;48;2;0;0;170m"},
        {"xterm-16color", "truecolor", nullptr, ColourNames::Palette, palette},
        {"xterm-256color", "truecolor", "1", ColourNames::Palette, palette},
        {"xterm-direct", nullptr, "1", ColourNames::Palette, palette},
    };
    Screen grid;
    for (Cell& cell : grid.cells) cell = Cell{' ', 0x07};
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            grid.at(2 * fg + 1, bg + 1) = Cell{'A', static_cast<std::uint8_t>(bg << 4 | fg)};
        }
    }
    grid.cursor.visible = false;
    std::string sixteenColours;  // the bytes for xterm-16color, the first case
    for (const EntryCase& c : cases) {
        const std::string name = std::string(c.term) + (c.colorterm ? " COLORTERM" : "") +
                                 (c.ownPalette ? " " + std::string(kOwnPaletteVariable) : "");
        SetOrUnset("COLORTERM", c.colorterm);
        SetOrUnset(kOwnPaletteVariable, c.ownPalette);
        int error = 0;
        ASSERT_EQ(setupterm(c.term, -1, &error), OK) << name << ": install ncurses-term";
        ASSERT_EQ(TerminfoColourNames(c.term), c.names) << name;
        ColourMode mode = ChooseColourMode(tigetnum("colors"), tigetnum("pairs"));
        ASSERT_EQ(mode, ColourMode::Sixteen) << name;
        const TerminalCodes codes = TerminfoCodes(mode, false, c.names);
        del_curterm(cur_term);
        TerminalPainter painter(codes, mode);
        std::string out;
        painter.Paint(grid, out);
        AnsiModel model(codes.backColourErase, codes.wrapGlitch);
        model.Feed(out);
        ExpectShows(model, grid, mode, codes.wrapGlitch, name, c.names);
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 16; ++fg) {
                const AnsiModel::Look& look = model.At(2 * fg, bg).look;
                const std::string at =
                    name + ", " + std::to_string(fg) + " on " + std::to_string(bg);
                const bool blank = fg == bg;  // shown as a space: no foreground to see
                const auto direct = [](int dos) {
                    return velt::test::kDirect | static_cast<int>(VgaColour(dos));
                };
                // Within the cube's steps of the VGA colour, and not one of
                // the terminal's own sixteen.
                const auto nearVga = [&](int colour, int dos) {
                    EXPECT_GE(colour, 16) << at;
                    EXPECT_LT(colour, 256) << at;
                    const std::uint32_t shown = velt::test::XtermRgb(colour);
                    for (int shift : {16, 8, 0}) {
                        EXPECT_LE(std::abs(velt::test::Channel(shown, shift) -
                                           velt::test::Channel(VgaColour(dos), shift)),
                                  10)
                            << at << " in " << shift;
                    }
                };
                switch (c.names) {
                    case ColourNames::Palette:
                        if (!blank) {
                            EXPECT_EQ(look.fg, CursesColour(fg)) << at;
                        }
                        EXPECT_EQ(look.bg, CursesColour(bg)) << at;
                        break;
                    case ColourNames::Rgb:
                        if (!blank) {
                            EXPECT_EQ(look.fg, direct(fg)) << at;
                        }
                        EXPECT_EQ(look.bg, direct(bg)) << at;
                        break;
                    case ColourNames::Cube:
                        if (!blank) nearVga(look.fg, fg);
                        nearVga(look.bg, bg);
                        break;
                }
            }
        }
        if (c.names == ColourNames::Palette) {
            if (sixteenColours.empty()) sixteenColours = out;
            EXPECT_EQ(out, sixteenColours) << name;
        }
        // One cell that changes both colours: one sequence where the
        // terminal takes them joined.
        Screen changed = grid;
        changed.at(10, 20) = Cell{'W', 0x1F};
        out.clear();
        painter.Paint(changed, out);
        EXPECT_EQ(out, "\033[20;10H" + c.whiteOnBlue + "W") << name;
    }
    unsetenv("COLORTERM");
    unsetenv(kOwnPaletteVariable);
}

// Each change of attributes goes out as one SGR sequence, a reset included,
// built from the entry's own strings: its sgr0 (with or without the choice of
// the plain character set, or with the font reset too), bold, rev and the
// colours. An entry whose string has another form has that string sent as it
// is, beside one sequence of the others.
TEST(TerminalPainter, EachChangeOfAttributesIsOneSequence) {
    // Four cells: yellow on blue, grey on black, black on grey, white on black.
    Screen grid;
    const std::uint8_t attrs[] = {0x1E, 0x07, 0x70, 0x0F};
    for (int i = 0; i < 4; ++i) {
        grid.at(2 * i + 1, 1) = Cell{static_cast<std::uint8_t>('a' + 2 * i), attrs[i]};
        grid.at(2 * i + 2, 1) = Cell{static_cast<std::uint8_t>('b' + 2 * i), attrs[i]};
    }
    grid.cursor.visible = false;
    const std::string eight = "\033[1;33;44mab\033[0;37;40mcd\033[30;47mef\033[1;37;40mgh";
    struct Case {
        const char* term;  // null: the hand-made entry below
        std::string row;
    };
    const Case cases[] = {
        {"xterm", eight},                                                         // sgr0 \E(B\E[m
        {"screen", eight},                                                        // \E[m with SI
        {"st-256color", "\033[93;44mab\033[37;40mcd\033[30;47mef\033[97;40mgh"},  // \E[0m
        {"xterm-16color", "\033[93;44mab\033[37;40mcd\033[30;47mef\033[97;40mgh"},
        {"ansi", "\033[1;33;44mab\033[0;10;37;40mcd\033[30;47mef\033[1;37;40mgh"},
        {"vt100", "\033[1;7mab\033[0mcd\033[7mef\033[0;1mgh"},  // no colours; padding
        {nullptr, "\033[33m\033#1\033&v1Sab\033#0\033[37;40mcd\033[30;47mef\033[37;40m\033#1gh"},
    };
    for (const Case& c : cases) {
        const std::string name = c.term ? c.term : "bold and sgr0 of other forms";
        TerminalCodes codes;
        ColourMode mode = ColourMode::Eight;
        if (c.term) {
            int error = 0;
            ASSERT_EQ(setupterm(c.term, -1, &error), OK) << name;
            mode = ChooseColourMode(tigetnum("colors"), tigetnum("pairs"));
            codes = TerminfoCodes(mode, false, ColourNames::Palette);
            del_curterm(cur_term);
        } else {
            codes = CodesFor(kKinds[1]);
            codes.bold = "\033#1";
            codes.sgr0 = "\033#0";
            codes.background[COLOR_BLUE] = "\033&v1S";
        }
        TerminalPainter painter(codes, mode);
        std::string out;
        painter.Paint(grid, out);
        EXPECT_NE(out.find(c.row), std::string::npos) << name << ": " << out;
        if (c.term) {
            AnsiModel model(codes.backColourErase, codes.wrapGlitch);
            model.Feed(out);
            ExpectShows(model, grid, mode, codes.wrapGlitch, name);
        }
    }
}

// Where the entry ends the underline with SGR 24, an attribute that goes is
// ended alone (SGR 22, 24, 27) when that is shorter than a reset and the
// colours again; elsewhere, and where the reset is shorter, it is reset.
TEST(TerminalPainter, AnAttributeThatGoesIsEndedAloneWhereThatIsShorter) {
    // Bright white, grey, bright white on black, then black on grey.
    Screen grid;
    const std::uint8_t attrs[] = {0x0F, 0x07, 0x0F, 0x70};
    for (int i = 0; i < 4; ++i) {
        grid.at(i + 1, 1) = Cell{static_cast<std::uint8_t>('a' + i), attrs[i]};
    }
    grid.cursor.visible = false;
    struct Case {
        const char* term;
        std::string row;
    };
    const Case cases[] = {
        {"xterm", "\033[1;37;40ma\033[22mb\033[1mc\033[0;30;47md"},
        {"linux", "\033[1;37;40ma\033[22mb\033[1mc\033[0;30;47md"},
        {"vt100", "\033[1ma\033[0mb\033[1mc\033[0;7md"},  // its rmul is a reset
    };
    for (const Case& c : cases) {
        int error = 0;
        ASSERT_EQ(setupterm(c.term, -1, &error), OK) << c.term;
        ColourMode mode = ChooseColourMode(tigetnum("colors"), tigetnum("pairs"));
        const TerminalCodes codes = TerminfoCodes(mode, false, ColourNames::Palette);
        del_curterm(cur_term);
        TerminalPainter painter(codes, mode);
        std::string out;
        painter.Paint(grid, out);
        EXPECT_NE(out.find(c.row), std::string::npos) << c.term << ": " << out;
        AnsiModel model(codes.backColourErase, codes.wrapGlitch);
        model.Feed(out);
        ExpectShows(model, grid, mode, codes.wrapGlitch, c.term);
    }
}

// The locale's charset. Latin-1 has é, ü, £, ±, °; ASCII (LANG=C) has none of
// them. What the charset lacks is drawn with the terminal's alternate
// character set where the terminal has one (xterm's ESC ( 0, the console's
// SO), else with an ASCII stand-in; every cell stays in its column.
struct CharsetKind {
    const char* name;
    const char* charset;
    AnsiModel::Charset model;
    const char* smacs;  // empty: no alternate character set
    const char* rmacs;
    const char* sgr0 = "\033(B\033[m";
};
const CharsetKind kCharsets[] = {
    {"Latin-1, xterm", "ISO-8859-1", AnsiModel::Charset::Latin1, "\033(0", "\033(B"},
    {"ASCII, xterm", "ANSI_X3.4-1968", AnsiModel::Charset::Ascii, "\033(0", "\033(B"},
    {"ASCII, shift out", "ANSI_X3.4-1968", AnsiModel::Charset::Ascii, "\016", "\017"},
    {"Latin-1, no alternate set", "ISO-8859-1", AnsiModel::Charset::Latin1, "", ""},
    {"ASCII, no alternate set", "ANSI_X3.4-1968", AnsiModel::Charset::Ascii, "", ""},
    // ANSI's own entry: the line drawing is a font, and sgr0 resets the font.
    {"ASCII, fonts", "ANSI_X3.4-1968", AnsiModel::Charset::Ascii, "\033[11m", "\033[10m",
     "\033[0;10m"},
};
constexpr char kVt100Acsc[] = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TerminalCodes CharsetCodes(const CharsetKind& kind) {
    TerminalCodes c = CodesFor(kKinds[0]);
    c.charset = kind.charset;
    c.smacs = kind.smacs;
    c.rmacs = kind.rmacs;
    c.sgr0 = kind.sgr0;
    if (*kind.smacs) c.acsc = kVt100Acsc;
    return c;
}

bool InLatin1(char32_t u) {
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA1 && u <= 0xFF);
}
bool InAscii(char32_t u) {
    return u >= 0x20 && u < 0x7F;
}
bool LineDrawing(char32_t u) {
    return std::u32string_view(U"─│┌┐└┘├┤┬┴┼▒█°±·≤≥π£◆←→↓↑").find(u) != std::u32string_view::npos;
}
// The cell's own character where the charset has it (255, the blank that
// shows as nothing, as a space). The lines and the shading otherwise: in the
// alternate set where the terminal has one, in ASCII where not; anything else
// the charset lacks: a stand-in of either.
template <bool (*Has)(char32_t), bool Acs>
bool ShowsInCharset(char32_t shown, std::uint8_t cell) {
    const char32_t own = cell == 0xFF ? U' ' : values::Cp437ToUnicode(cell);
    if (Has(own)) return shown == own;
    const bool line = (own >= 0x2500 && own <= 0x256C) || (own >= 0x2591 && own <= 0x2593);
    if (line) return Acs ? LineDrawing(shown) && shown != U'█' : InAscii(shown);
    return InAscii(shown) || (Acs && LineDrawing(shown));
}

TEST(TerminalPainter, EveryUpdateInLatin1AndAsciiShowsTheGridColumnForColumn) {
    for (const CharsetKind& kind : kCharsets) {
        TerminalPainter painter(CharsetCodes(kind), ColourMode::Sixteen);
        AnsiModel model(true, true, kind.model);
        const bool latin1 = kind.model == AnsiModel::Charset::Latin1, acs = *kind.smacs != 0;
        const CharCheck check =
            latin1 ? (acs ? &ShowsInCharset<InLatin1, true> : &ShowsInCharset<InLatin1, false>)
                   : (acs ? &ShowsInCharset<InAscii, true> : &ShowsInCharset<InAscii, false>);
        ScreenMaker maker(437);
        Screen screen;
        for (int step = 0; step < 150; ++step) {
            maker.Change(screen);
            std::string out;
            painter.Paint(screen, out);
            model.Feed(out);
            const std::string where = std::string(kind.name) + ", step " + std::to_string(step);
            ExpectShows(model, screen, ColourMode::Sixteen, true, where, ColourNames::Palette,
                        check);
            if (testing::Test::HasFatalFailure()) return;
            EXPECT_EQ(model.BadBytes(), 0) << where;
            EXPECT_FALSE(model.Scrolled()) << where;
        }
        std::string out;
        painter.Leave(out);
        model.Feed(out);
        model.Feed("\033[1;1Hq");  // after the end the alternate set is off again
        EXPECT_EQ(model.At(0, 0).ch, U'q') << kind.name;
    }
}

// A frame, shading and a name as the program draws them, cell by cell.
TEST(TerminalPainter, FramesShadingAndLettersInEachCharset) {
    Screen screen;
    const std::string row =
        "\xC9\xCD\xBB\xDA\xC4\xBF\xBA\xB3\xB0\xB1\xDB M\x81ller \x9C"
        "5 \xF1\xF8\xFA\x82";
    for (std::size_t i = 0; i < row.size(); ++i) {
        screen.at(static_cast<int>(i) + 1, 3) = Cell{static_cast<std::uint8_t>(row[i]), 0x07};
    }
    screen.cursor.visible = false;
    struct Case {
        const CharsetKind& kind;
        std::u32string shown;
    };
    const Case cases[] = {
        // The VT100 set has no block: its stand-in.
        {kCharsets[0], U"┌─┐┌─┐││▒▒# Müller £5 ±°·é"},
        {kCharsets[1], U"┌─┐┌─┐││▒▒# Muller £5 ±°·e"},
        {kCharsets[2], U"┌─┐┌─┐││▒▒# Muller £5 ±°·e"},
        {kCharsets[3], U"+=++-+||:## Müller £5 ±°·é"},
        {kCharsets[4], U"+=++-+||:## Muller L5 +o.e"},
    };
    for (const Case& c : cases) {
        TerminalPainter painter(CharsetCodes(c.kind), ColourMode::Sixteen);
        AnsiModel model(true, true, c.kind.model);
        std::string out;
        painter.Paint(screen, out);
        model.Feed(out);
        std::u32string got;
        for (std::size_t i = 0; i < c.shown.size(); ++i) got += model.At(static_cast<int>(i), 2).ch;
        EXPECT_TRUE(got == c.shown) << c.kind.name << ": " << model.Text(2);
        EXPECT_EQ(model.BadBytes(), 0) << c.kind.name;
    }
}

// Row 25 filled with one character.
std::vector<std::pair<int, int>> BottomRow() {
    std::vector<std::pair<int, int>> cells;
    for (int x = 1; x <= 80; ++x) cells.emplace_back(x, 25);
    return cells;
}

// No civis (vt100): a hidden cursor cannot be hidden, so it waits in the
// bottom right cell instead of standing wherever the writing stopped.
// A write into the 80th column leaves the cursor where the terminal's margins
// put it: still on that column with the wrap pending (the wrap glitch), or at
// the start of the next row. Whatever comes next, a cell of the next row or
// the cursor on either of those places, must land where the grid says; and a
// row of one character, written once and repeated, must not run into the
// last cell of the screen where writing it would scroll.
TEST(TerminalPainter, AfterTheLastColumnTheNextWriteAndTheCursorLandRight) {
    struct Next {
        const char* what;
        std::vector<std::pair<int, int>> cells;  // changed after column 80 of row 10
        int cursorX, cursorY;
    };
    const Next nexts[] = {
        {"the cursor on column 80", {}, 80, 10},
        {"the cursor at the start of the next row", {}, 1, 11},
        {"the next row's first cells", {{1, 11}, {2, 11}}, 40, 20},
        {"the next row's second cell", {{2, 11}}, 3, 11},
        {"column 80 of the next row", {{80, 11}}, 80, 11},
        {"the whole bottom row, one character repeated", BottomRow(), 1, 1},
    };
    for (const Kind& kind : {kKinds[0], kKinds[4], kKinds[5]}) {
        for (const Next& next : nexts) {
            const std::string where = std::string(kind.name) + ", " + next.what;
            TerminalPainter painter(CodesFor(kind), kind.colours);
            AnsiModel model(kind.bce, kind.xenl);
            Screen screen;
            screen.cursor = Cursor{5, 5, 6, 7, true};
            std::string out;
            painter.Paint(screen, out);
            model.Feed(out);

            screen.at(80, 10) = Cell{'Z', 0x1E};
            for (const auto& [x, y] : next.cells) screen.at(x, y) = Cell{'n', 0x4F};
            screen.cursor.x = next.cursorX;
            screen.cursor.y = next.cursorY;
            out.clear();
            painter.Paint(screen, out);
            model.Feed(out);
            ExpectShows(model, screen, kind.colours, kind.xenl, where);
            EXPECT_FALSE(model.Scrolled()) << where;
            EXPECT_EQ(model.Row(), next.cursorY - 1) << where << ": " << out;
            EXPECT_EQ(model.Column(), next.cursorX - 1) << where << ": " << out;
        }
    }
}

// A row written to its last column goes on into the next row's first cell
// without a move, with or without the wrap glitch, when nothing else has to
// go out between (here the pen stays) and the grid's last column is the
// terminal's; on a wider terminal the next row is addressed.
TEST(TerminalPainter, WritingGoesOnPastTheLastColumnOnlyWhereItIsTheTerminals) {
    const std::string row(80, 'a');
    struct Case {
        const Kind& kind;
        int width;  // the terminal's columns
        std::string start;
    };
    const Case cases[] = {
        {kKinds[1], 80, "\033[10H" + row + "b"},
        {kKinds[4], 80, "\033[9B" + row + "b"},  // from home, where the clear left it
        {kKinds[1], 100, "\033[10H" + row + "\033[11Hb"},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.kind.name) + ", " + std::to_string(c.width);
        TerminalPainter painter(CodesFor(c.kind), c.kind.colours);
        painter.SetTerminalSize(c.width, 25);
        AnsiModel model(c.kind.bce, c.kind.xenl);
        Screen screen;
        screen.cursor.visible = false;
        std::string out;
        painter.Paint(screen, out);
        model.Feed(out);
        for (int x = 1; x <= 80; ++x) screen.at(x, 10).ch = 'a';
        screen.at(1, 11).ch = 'b';
        screen.at(1, 12) = Cell{'c', 0x1E};
        out.clear();
        painter.Paint(screen, out);
        EXPECT_EQ(out.substr(0, c.start.size()), c.start) << where;
        if (c.width == 80) {
            model.Feed(out);
            ExpectShows(model, screen, c.kind.colours, c.kind.xenl, where);
        }
    }
}

// The cursor's scan lines choose its shape: one line, or no more than half
// the cell, is the normal underline; more is the block. The painter sends
// each change of shape and visibility, and nothing when it stays.
TEST(TerminalPainter, TheCursorShapeFollowsItsScanLines) {
    struct Shape {
        std::uint8_t start, end;
        int videoMode;
        int visibility;  // 1 the underline, 2 the block
    };
    const Shape shapes[] = {
        {0, 7, 3, 2}, {7, 7, 3, 1},   {0, 0, 3, 1},  {4, 7, 3, 1},
        {3, 7, 3, 2}, {13, 13, 7, 1}, {6, 13, 7, 2}, {7, 13, 7, 1},
    };
    TerminalPainter painter(CodesFor(kKinds[0]), ColourMode::Sixteen);
    Screen screen;
    int shownBefore = -1;
    for (const Shape& shape : shapes) {
        const std::string where = std::to_string(shape.start) + "-" + std::to_string(shape.end) +
                                  " in mode " + std::to_string(shape.videoMode);
        screen.videoMode = shape.videoMode;
        screen.cursor = Cursor{10, 5, shape.start, shape.end, true};
        EXPECT_EQ(CursorVisibilityOf(screen.cursor, screen.videoMode), shape.visibility) << where;
        std::string out;
        painter.Paint(screen, out);
        EXPECT_EQ(painter.CursorVisibility(), shape.visibility) << where;
        EXPECT_EQ(painter.CursorShape(), shape.visibility - 1) << where;
        const bool block = shape.visibility == 2;
        if (shape.visibility != shownBefore) {
            EXPECT_NE(out.find(block ? "\033[?12;25h\033[2 q" : "\033[?12l\033[?25h\033[4 q"),
                      std::string::npos)
                << where << ": " << out;
        } else {
            EXPECT_EQ(out.find(" q"), std::string::npos) << where << ": " << out;
        }
        shownBefore = shape.visibility;
    }
}

TEST(TerminalPainter, ACursorThatCannotBeHiddenIsParked) {
    TerminalCodes codes = CodesFor(kKinds[4]);
    codes.cursor = {"", "", ""};
    codes.parkRow = 24;
    codes.parkColumn = 79;
    TerminalPainter painter(codes, ColourMode::None);
    AnsiModel model(false, false);
    Screen screen;
    screen.cursor.visible = false;
    for (int second = 0; second < 3; ++second) {
        screen.at(68, 1).ch = static_cast<std::uint8_t>('0' + second);  // the clock
        std::string out;
        painter.Paint(screen, out);
        model.Feed(out);
        EXPECT_EQ(model.Row(), 24) << second;
        EXPECT_EQ(model.Column(), 79) << second;
    }
    screen.cursor = Cursor{10, 5, 6, 7, true};
    std::string out;
    painter.Paint(screen, out);
    model.Feed(out);
    EXPECT_EQ(model.Row(), 4);
    EXPECT_EQ(model.Column(), 9);
}

}  // namespace
}  // namespace platform
