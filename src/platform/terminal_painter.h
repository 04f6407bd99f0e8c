// Turns the screen grid into the bytes a terminal needs to show it: only the
// cells that changed since the last paint, with the shortest cursor moves and
// colour changes the terminal offers, and the cursor's place, visibility and
// shape, all into one buffer that leaves in one write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/terminal_charset.h"
#include "platform/terminal_colours.h"

namespace platform {

// What a terminal's entry says to send, padding taken out. Parameterised
// strings (cup, hpa, ech) stay as the entry has them; the painter expands the
// common ANSI forms itself and hands any other form to expand.
struct TerminalCodes {
    std::string clear;  // the cursor home and everything erased
    std::string cup;    // the cursor to a row and a column, both from 0
    std::string hpa;    // to a column of the same row; may be empty
    std::string vpa;    // to a row of the same column; may be empty
    // One step down, up or left, the other coordinate kept (cud1, cuu1,
    // cub1); and as many as asked (cud, cuu, cuf, cub), used in the ANSI form
    // only. Any may be empty.
    std::string down;
    std::string up;
    std::string left;
    std::string downBy;
    std::string upBy;
    std::string rightBy;
    std::string leftBy;
    std::string ech;   // erases cells from the cursor on; may be empty
    std::string el;    // erases to the end of the line; may be empty
    std::string rep;   // repeats a character; used in the ANSI form only, may be empty
    std::string csr;   // the scroll region: its top and bottom rows; may be empty
    std::string ind;   // at the region's bottom, scrolls it up a row
    std::string ri;    // at the region's top, scrolls it down a row
    std::string sgr0;  // every attribute and colour back to the terminal's own
    std::string bold;
    std::string reverse;
    std::string underline;
    std::string underlineEnd;                  // rmul
    std::array<std::string, 16> foreground{};  // curses colour numbers 0..15
    std::array<std::string, 8> background{};
    std::array<std::string, 3> cursor{};  // hidden, normal, very visible
    std::array<std::string, 2> shape{};   // underline, block; empty without shapes
    bool backColourErase = false;         // erased cells take the current background
    bool autoMargin = true;               // a character in the last column wraps
    bool wrapGlitch = true;               // ... only when the next one comes
    std::string (*expand)(const std::string& code, int first, int second) = nullptr;
    // What the characters are written in: the locale's charset, and for the
    // line drawing outside UTF-8 the alternate character set (terminfo acsc,
    // smacs, rmacs; empty where the terminal has none).
    std::string charset = "UTF-8";
    std::string acsc;
    std::string smacs;
    std::string rmacs;
    // No civis: the cursor cannot be hidden, so a hidden cursor waits in this
    // cell (0-based) instead of following the writing.
    int parkRow = -1;
    int parkColumn = -1;
};

// The string with its "$<...>" delays taken out: the program does not pad.
std::string WithoutPadding(std::string code);

// How the cursor shows: 0 not at all, 1 the normal underline, 2 a block (more
// than half the cell's scan lines).
int CursorVisibilityOf(const Cursor& cursor, int videoMode);

class TerminalPainter {
  public:
    TerminalPainter(TerminalCodes codes, ColourMode colours);

    // What the terminal shows is no longer known (a resize, a return from the
    // shell): the next paint clears it and draws every cell.
    void Forget();

    // Appends what turns the terminal's screen into this one.
    void Paint(const Screen& screen, std::string& out);

    // A cleared screen with these lines in its middle and no cursor, for a
    // terminal of columns x rows too small for the grid. The next paint draws
    // everything.
    void PaintNotice(const std::vector<std::string>& lines, int columns, int rows,
                     std::string& out);

    // How many columns and rows the terminal has: the scroll region takes all
    // the rows, and writing on past the grid's last column wraps only where
    // that is the terminal's last.
    void SetTerminalSize(int columns, int rows) {
        terminalColumns_ = columns;
        terminalRows_ = rows;
    }

    // Appends what puts the colours and the cursor back as the terminal's own.
    void Leave(std::string& out) const;

    // What was last sent: 0 hidden, 1 normal, 2 block; -1 nothing yet.
    int CursorVisibility() const { return visibility_; }
    // 0 underline, 1 block; -1 nothing yet.
    int CursorShape() const { return shape_; }

  private:
    // The look of a cell on the terminal. fg, bg: curses colours, -1 the
    // terminal's own.
    struct Pen {
        std::int8_t fg = -1;
        std::int8_t bg = -1;
        bool bold = false;
        bool reverse = false;
        bool underline = false;
        bool blank = false;  // shown as a space whatever the character
        bool SameLook(const Pen& o) const {
            return fg == o.fg && bg == o.bg && bold == o.bold && reverse == o.reverse &&
                   underline == o.underline;
        }
    };
    using Glyph = CellGlyph;

    const Pen& PenOf(const Cell& cell, bool monochrome) const {
        return pens_[monochrome ? 1 : 0][cell.attr];
    }
    const Glyph& GlyphOf(const Cell& cell, const Pen& pen) const {
        return pen.blank ? glyphs_[' '] : glyphs_[cell.ch];
    }
    bool Cleared(const Cell& cell, bool monochrome) const;
    bool Changed(const Screen& screen, int index, bool all, bool monochrome) const;

    void PaintRow(const Screen& screen, int y, bool all, bool monochrome, std::string& out);
    // The first changed cell of the row from x on; ScreenColumns when none is.
    int NextChange(const Screen& screen, int y, int x, bool all, bool monochrome) const;
    void RewriteUpTo(const Screen& screen, int y, int next, bool monochrome, std::string& out);
    int EraseBlanks(const Screen& screen, int y, int x, bool all, bool monochrome, int& erasedTo,
                    std::string& out);
    int ErasedReach(const Screen& screen, int y, int x, int end, bool all, bool monochrome) const;
    // The cell shows as a blank erased in the background bg.
    bool ShowsErased(const Screen& screen, int y, int x, int bg, bool monochrome) const;
    // How many cells from x on to write as one cell and a repeat of it; 0
    // when writing them, or erasing them, costs no more.
    int RepeatRun(const Screen& screen, int y, int x, bool all, bool monochrome) const;
    void PutRepeated(const Screen& screen, int y, int x, int count, bool monochrome,
                     std::string& out);
    // Writes one cell where it belongs, the cursor moved and the pen set first.
    void PutCell(const Screen& screen, int y, int x, bool monochrome, std::string& out);
    // The cursor went past the last column of row y.
    void PastLastColumn(int y, const std::string& out);
    // Moves a block of rows that the new screen shows elsewhere with a scroll
    // region, so that they need not be written again.
    void Scroll(const Screen& screen, std::string& out);
    void CopyPaintedRow(int from, int to);
    // How many cells from x on are the same erasable blank.
    int BlankRun(const Screen& screen, int y, int x, bool monochrome) const;
    void SetPen(const Pen& pen, std::string& out);
    // What sets one attribute or colour: the parameters of an SGR sequence
    // ("\033[1m" gives "1"), which the painter joins with the others that
    // change at the same time into one sequence ("\033[0;1;37;40m"); or,
    // where the entry has another form, its own string, sent as it is.
    struct SgrPart {
        std::string params;
        std::string own;
    };
    static SgrPart SgrPartOf(const std::string& code);
    void SetResetPart(const std::string& sgr0);
    void AppendSgr(const SgrPart* const* parts, int count, std::string& out) const;
    int PartsBetween(const Pen& from, const Pen& to, bool ends, const SgrPart** parts) const;
    static std::size_t SgrLength(const SgrPart* const* parts, int count);
    // The glyph's bytes, the alternate character set switched on or off first
    // as it needs.
    void PutGlyph(const Glyph& glyph, std::string& out);
    // How the cursor goes from one cell to another: a step along the column,
    // then one along the row, each of them one of the ways below, or an
    // address of both. The ways: Single, the entry's one-step move repeated;
    // Relative, a count of steps; Absolute, the row or the column by number;
    // Return, the carriage return to the first column.
    enum class Way : std::uint8_t { Stay, Single, Relative, Absolute, Return, Address };
    struct Move {
        Way vertical = Way::Stay;
        Way horizontal = Way::Stay;
        std::size_t length = 0;
    };
    Move ChooseMove(int fromRow, int fromColumn, int y, int x) const;
    Move ChooseVertical(int from, int y) const;
    Move ChooseHorizontal(int from, int x) const;
    void AppendMove(const Move& move, int fromRow, int fromColumn, int y, int x,
                    std::string& out) const;
    void MoveTo(int y, int x, std::string& out);
    std::size_t MoveLength(int y, int x) const;
    std::size_t MoveLength(int fromRow, int fromColumn, int y, int x) const {
        return ChooseMove(fromRow, fromColumn, y, x).length;
    }
    std::size_t CupLength(int y, int x) const;
    void PlaceCursor(const Cursor& cursor, int videoMode, std::string& out);
    void AppendCup(int y, int x, std::string& out) const;
    void AppendTwoNumbers(const std::string& code, bool ansi, int first, int second, char final,
                          std::string& out) const;
    void AppendOneNumber(const std::string& code, bool ansi, int value, int shift, char final,
                         std::string& out) const;
    void AppendHpa(int x, std::string& out) const;
    void AppendEch(int n, std::string& out) const;
    std::size_t EchLength(int n) const;
    void AppendCsr(int top, int bottom, std::string& out) const;

    TerminalCodes codes_;
    ColourMode colours_;
    bool ansiCup_;
    bool ansiHpa_;
    bool ansiVpa_;
    bool ansiDownBy_;
    bool ansiUpBy_;
    bool ansiRightBy_;
    bool ansiLeftBy_;
    bool ansiEch_;
    bool ansiCsr_;
    bool ansiRep_;
    std::array<std::array<Pen, 256>, 2> pens_{};  // colour, monochrome
    std::array<Glyph, 256> glyphs_{};
    SgrPart reset_;  // sgr0 without the character set it may also choose
    bool resetKeepsCharset_ = false;
    SgrPart bold_;
    SgrPart reverse_;
    SgrPart underline_;
    std::array<SgrPart, 16> foreground_{};
    std::array<SgrPart, 8> background_{};
    // The ends of SGR: normal intensity, reverse and underline off.
    bool hasEnds_ = false;
    SgrPart boldEnd_{"22", {}};
    SgrPart reverseEnd_{"27", {}};
    SgrPart underlineEnd_{"24", {}};

    Screen painted_{};                        // what the terminal shows, when known
    std::array<bool, ScreenRows> cleared_{};  // rows erased: painted as on a cleared screen
    int terminalColumns_ = ScreenColumns;
    int terminalRows_ = ScreenRows;
    // After a write into the last column, the next character written lands
    // at the start of row wrapRow_, as long as nothing else has gone out
    // since (out was wrapAt_ bytes long); -1: no such row.
    int wrapRow_ = -1;
    std::size_t wrapAt_ = 0;
    bool known_ = false;
    int paintedMode_ = -1;
    Pen pen_{};
    bool penKnown_ = false;
    int row_ = -1;  // the cursor; -1: not known
    int column_ = -1;
    int visibility_ = -1;
    int shape_ = -1;
    bool hasAcs_ = false;  // some glyph goes out in the alternate character set
    int acs_ = -1;         // the alternate set is on (1), off (0), not known (-1)
    bool park_ = false;    // a hidden cursor is parked (no civis)
};

}  // namespace platform
