#include "platform/terminal_painter.h"

#include <cstring>
#include <utility>

#include "values/cp437.h"

namespace platform {
namespace {

constexpr int kCells = ScreenColumns * ScreenRows;

// The forms nearly every terminal's entry has; they are expanded here without
// the terminfo interpreter, which costs more than the rest of an update.
constexpr char kAnsiCup[] = "\033[%i%p1%d;%p2%dH";
constexpr char kAnsiHpa[] = "\033[%i%p1%dG";
constexpr char kAnsiVpa[] = "\033[%i%p1%dd";
constexpr char kAnsiDownBy[] = "\033[%p1%dB";
constexpr char kAnsiUpBy[] = "\033[%p1%dA";
constexpr char kAnsiRightBy[] = "\033[%p1%dC";
constexpr char kAnsiLeftBy[] = "\033[%p1%dD";
constexpr char kAnsiEch[] = "\033[%p1%dX";
constexpr char kAnsiCsr[] = "\033[%i%p1%d;%p2%dr";
// The character, then CSI, the count less one, 'b' (REP).
constexpr char kAnsiRep[] = "%p1%c\033[%p2%{1}%-%db";

// Rows moved with a scroll instead of being written again: the farthest a
// block of rows is moved, and the fewest changed rows that make it worth the
// scroll region's few dozen bytes.
constexpr int kFarthestScroll = 3;
constexpr int kFewestScrolledRows = 3;

bool SameRow(const Screen& a, int ya, const Screen& b, int yb) {
    return std::memcmp(&a.cells[static_cast<std::size_t>(ya * ScreenColumns)],
                       &b.cells[static_cast<std::size_t>(yb * ScreenColumns)],
                       ScreenColumns * sizeof(Cell)) == 0;
}

std::size_t Digits(int n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

void AppendNumber(std::string& out, int n) {
    char text[12];
    std::size_t length = 0;
    do {
        text[length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (length > 0) out += text[--length];
}

}  // namespace

std::string WithoutPadding(std::string code) {
    for (std::size_t at = code.find("$<"); at != std::string::npos; at = code.find("$<", at)) {
        const std::size_t end = code.find('>', at);
        if (end == std::string::npos) break;
        code.erase(at, end - at + 1);
    }
    return code;
}

TerminalPainter::SgrPart TerminalPainter::SgrPartOf(const std::string& code) {
    if (code.size() > 3 && code.compare(0, 2, "\033[") == 0 && code.back() == 'm' &&
        code.find_first_not_of("0123456789;:", 2) == code.size() - 1) {
        return {code.substr(2, code.size() - 3), {}};
    }
    return {{}, code};
}

// An sgr0 of the ANSI form resets with SGR 0 (or no number), and perhaps
// chooses the plain character set as well ("\033(B", SI), which the painter
// keeps track of itself: "\033(B\033[m" joins the others as "0". One that
// resets more ("\033[0;10m", the font too) joins them as it is, but leaves the
// character set unknown.
void TerminalPainter::SetResetPart(const std::string& sgr0) {
    std::string core = sgr0;
    for (const char* charset : {"\033(B", "\017"}) {
        for (std::size_t at = core.find(charset); at != std::string::npos;
             at = core.find(charset)) {
            core.erase(at, std::strlen(charset));
        }
    }
    if (core == "\033[m") core = "\033[0m";
    reset_ = SgrPartOf(core);
    const std::string& p = reset_.params;
    if (p != "0" && p.compare(0, 2, "0;") != 0) reset_ = {{}, sgr0};
    resetKeepsCharset_ = reset_.params == "0";
}

TerminalPainter::TerminalPainter(TerminalCodes codes, ColourMode colours)
    : codes_(std::move(codes)),
      colours_(colours),
      ansiCup_(codes_.cup == kAnsiCup),
      ansiHpa_(codes_.hpa == kAnsiHpa),
      ansiVpa_(codes_.vpa == kAnsiVpa),
      ansiDownBy_(codes_.downBy == kAnsiDownBy),
      ansiUpBy_(codes_.upBy == kAnsiUpBy),
      ansiRightBy_(codes_.rightBy == kAnsiRightBy),
      ansiLeftBy_(codes_.leftBy == kAnsiLeftBy),
      ansiEch_(codes_.ech == kAnsiEch),
      ansiCsr_(codes_.csr == kAnsiCsr),
      ansiRep_(codes_.rep == kAnsiRep) {
    // A parameterised string that cannot be expanded is as good as absent;
    // the cursor address is the one string every usable terminal has.
    if (!codes_.expand) {
        if (!ansiHpa_) codes_.hpa.clear();
        if (!ansiEch_) codes_.ech.clear();
        if (!ansiCsr_) codes_.csr.clear();
        if (!ansiCup_) codes_.cup = kAnsiCup;
        ansiCup_ = true;
    }
    if (codes_.ind.empty() || codes_.ri.empty()) codes_.csr.clear();
    SetResetPart(codes_.sgr0);
    bold_ = SgrPartOf(codes_.bold);
    reverse_ = SgrPartOf(codes_.reverse);
    underline_ = SgrPartOf(codes_.underline);
    // A terminal whose entry ends the underline with SGR 24 takes the other
    // ends of the standard's as well.
    hasEnds_ = resetKeepsCharset_ && codes_.underlineEnd == "\033[24m";
    for (std::size_t i = 0; i < foreground_.size(); ++i) {
        foreground_[i] = SgrPartOf(codes_.foreground[i]);
    }
    for (std::size_t i = 0; i < background_.size(); ++i) {
        background_[i] = SgrPartOf(codes_.background[i]);
    }
    for (int monochrome = 0; monochrome < 2; ++monochrome) {
        for (int attr = 0; attr < 256; ++attr) {
            const CellStyle style =
                StyleOf(static_cast<std::uint8_t>(attr), colours_, monochrome != 0);
            Pen& pen = pens_[monochrome][attr];
            if (style.pair > 0) {
                const PairColours c = ColoursOfPair(colours_, style.pair);
                pen.fg = static_cast<std::int8_t>(c.fg);
                pen.bg = static_cast<std::int8_t>(c.bg);
            }
            pen.bold = style.bold;
            pen.reverse = style.reverse;
            pen.underline = style.underline;
            pen.blank = style.blank;
        }
    }
    const bool acs = !codes_.smacs.empty() && !codes_.rmacs.empty();
    glyphs_ = CellGlyphs(codes_.charset, acs ? codes_.acsc : std::string());
    for (const Glyph& glyph : glyphs_) hasAcs_ = hasAcs_ || glyph.acs;
    park_ = codes_.cursor[0].empty() && codes_.parkRow >= 0 && codes_.parkColumn >= 0;
}

void TerminalPainter::PutGlyph(const Glyph& glyph, std::string& out) {
    if (hasAcs_ && acs_ != static_cast<int>(glyph.acs)) {
        out += glyph.acs ? codes_.smacs : codes_.rmacs;
        acs_ = glyph.acs ? 1 : 0;
    }
    out.append(glyph.bytes, glyph.length);
}

void TerminalPainter::Forget() {
    known_ = false;
    penKnown_ = false;
    acs_ = -1;
    row_ = column_ = -1;
}

bool TerminalPainter::Cleared(const Cell& cell, bool monochrome) const {
    const Pen& pen = PenOf(cell, monochrome);
    const Glyph& glyph = GlyphOf(cell, pen);
    return pen.SameLook(Pen{}) && glyph.length == 1 && glyph.bytes[0] == ' ';
}

inline bool TerminalPainter::Changed(const Screen& screen, int index, bool all,
                                     bool monochrome) const {
    // Without the wrap glitch, a character in the last cell of the last row
    // would scroll the whole screen up: that cell is never written.
    if (index == kCells - 1 && codes_.autoMargin && !codes_.wrapGlitch) return false;
    const Cell& cell = screen.cells[static_cast<std::size_t>(index)];
    return all ? !Cleared(cell, monochrome)
               : cell != painted_.cells[static_cast<std::size_t>(index)];
}

// A sequence of two numbers, both shown from 1: CSI, first, ';', second, the
// final character in the ANSI form; otherwise what the expander makes of it.
void TerminalPainter::AppendTwoNumbers(const std::string& code, bool ansi, int first, int second,
                                       char final, std::string& out) const {
    if (!ansi) {
        out += codes_.expand(code, first, second);
        return;
    }
    out += "\033[";
    AppendNumber(out, first + 1);
    out += ';';
    AppendNumber(out, second + 1);
    out += final;
}

// The ANSI address leaves out a number that is 1, as the terminal takes it
// then: "\033[H" the first cell, "\033[5H" the first column of row 5,
// "\033[;5H" column 5 of the first row.
void TerminalPainter::AppendCup(int y, int x, std::string& out) const {
    if (!ansiCup_) {
        out += codes_.expand(codes_.cup, y, x);
        return;
    }
    out += "\033[";
    if (y > 0) AppendNumber(out, y + 1);
    if (x > 0) {
        out += ';';
        AppendNumber(out, x + 1);
    }
    out += 'H';
}

std::size_t TerminalPainter::CupLength(int y, int x) const {
    if (!ansiCup_) return codes_.expand(codes_.cup, y, x).size();
    return 3 + (y > 0 ? Digits(y + 1) : 0) + (x > 0 ? 1 + Digits(x + 1) : 0);
}

// A sequence of one number: CSI, the number shifted, the final character in
// the ANSI form; otherwise what the expander makes of the entry's string.
void TerminalPainter::AppendOneNumber(const std::string& code, bool ansi, int value, int shift,
                                      char final, std::string& out) const {
    if (!ansi) {
        out += codes_.expand(code, value, 0);
        return;
    }
    out += "\033[";
    AppendNumber(out, value + shift);
    out += final;
}

void TerminalPainter::AppendHpa(int x, std::string& out) const {
    AppendOneNumber(codes_.hpa, ansiHpa_, x, 1, 'G', out);
}

void TerminalPainter::AppendEch(int n, std::string& out) const {
    AppendOneNumber(codes_.ech, ansiEch_, n, 0, 'X', out);
}

std::size_t TerminalPainter::EchLength(int n) const {
    if (codes_.ech.empty()) return 0;
    if (ansiEch_) return 3 + Digits(n);
    std::string s;
    AppendEch(n, s);
    return s.size();
}

TerminalPainter::Move TerminalPainter::ChooseVertical(int from, int y) const {
    const int steps = y > from ? y - from : from - y;
    if (steps == 0) return {};
    constexpr std::size_t kNone = 1000;
    const std::string& single = y > from ? codes_.down : codes_.up;
    const bool relative = y > from ? ansiDownBy_ : ansiUpBy_;
    Move best{Way::Address, Way::Address, kNone};
    const auto consider = [&best](Way way, std::size_t length) {
        if (length < best.length) best = {way, Way::Stay, length};
    };
    // Of two as short, the one that does not count on the place it starts.
    if (ansiVpa_) consider(Way::Absolute, 3 + Digits(y + 1));
    if (relative) consider(Way::Relative, 3 + Digits(steps));
    if (!single.empty()) consider(Way::Single, single.size() * static_cast<std::size_t>(steps));
    return best;
}

TerminalPainter::Move TerminalPainter::ChooseHorizontal(int from, int x) const {
    if (x == from) return {};
    if (x == 0) return {Way::Stay, Way::Return, 1};
    constexpr std::size_t kNone = 1000;
    const int steps = x > from ? x - from : from - x;
    Move best{Way::Address, Way::Address, kNone};
    const auto consider = [&best](Way way, std::size_t length) {
        if (length < best.length) best = {Way::Stay, way, length};
    };
    if (ansiHpa_) {
        consider(Way::Absolute, 3 + Digits(x + 1));
    } else if (!codes_.hpa.empty()) {
        std::string s;
        AppendHpa(x, s);
        consider(Way::Absolute, s.size());
    }
    if (x > from ? ansiRightBy_ : ansiLeftBy_) consider(Way::Relative, 3 + Digits(steps));
    if (x < from && !codes_.left.empty()) {
        consider(Way::Single, codes_.left.size() * static_cast<std::size_t>(steps));
    }
    return best;
}

// Moves along the column keep the column, and moves down stay above the
// bottom of the scroll region, which is the terminal's last row whenever a
// move is made; a cursor whose place is not known is addressed.
TerminalPainter::Move TerminalPainter::ChooseMove(int fromRow, int fromColumn, int y, int x) const {
    const Move address{Way::Address, Way::Address, CupLength(y, x)};
    if (fromRow < 0 || fromColumn < 0) return address;
    if (fromRow == y && fromColumn == x) return {};
    const Move vertical = ChooseVertical(fromRow, y);
    const Move horizontal = ChooseHorizontal(fromColumn, x);
    const std::size_t length = vertical.length + horizontal.length;
    if (length >= address.length) return address;
    return {vertical.vertical, horizontal.horizontal, length};
}

void TerminalPainter::AppendMove(const Move& move, int fromRow, int fromColumn, int y, int x,
                                 std::string& out) const {
    if (move.vertical == Way::Address) {
        AppendCup(y, x, out);
        return;
    }
    const bool down = y > fromRow;
    const int rows = down ? y - fromRow : fromRow - y;
    switch (move.vertical) {
        case Way::Single:
            for (int i = 0; i < rows; ++i) out += down ? codes_.down : codes_.up;
            break;
        case Way::Relative:
            AppendOneNumber({}, true, rows, 0, down ? 'B' : 'A', out);
            break;
        case Way::Absolute:
            AppendOneNumber({}, true, y, 1, 'd', out);
            break;
        default:
            break;
    }
    const bool right = x > fromColumn;
    const int columns = right ? x - fromColumn : fromColumn - x;
    switch (move.horizontal) {
        case Way::Return:
            out += '\r';
            break;
        case Way::Single:
            for (int i = 0; i < columns; ++i) out += codes_.left;
            break;
        case Way::Relative:
            AppendOneNumber({}, true, columns, 0, right ? 'C' : 'D', out);
            break;
        case Way::Absolute:
            AppendHpa(x, out);
            break;
        default:
            break;
    }
}

std::size_t TerminalPainter::MoveLength(int y, int x) const {
    return MoveLength(row_, column_, y, x);
}

void TerminalPainter::MoveTo(int y, int x, std::string& out) {
    if (row_ == y && column_ == x) return;
    AppendMove(ChooseMove(row_, column_, y, x), row_, column_, y, x, out);
    row_ = y;
    column_ = x;
}

// What turns the look from into the look to: with ends, the ends of the
// attributes that go (to is then reached from from, and has the colours of
// from where it has none); without, only what to adds (from is then what a
// reset leaves).
int TerminalPainter::PartsBetween(const Pen& from, const Pen& to, bool ends,
                                  const SgrPart** parts) const {
    int count = 0;
    if (ends) {
        if (from.bold && !to.bold) parts[count++] = &boldEnd_;
        if (from.reverse && !to.reverse) parts[count++] = &reverseEnd_;
        if (from.underline && !to.underline) parts[count++] = &underlineEnd_;
    }
    if (to.bold && !from.bold) parts[count++] = &bold_;
    if (to.reverse && !from.reverse) parts[count++] = &reverse_;
    if (to.underline && !from.underline) parts[count++] = &underline_;
    if (to.fg >= 0 && to.fg != from.fg) {
        parts[count++] = &foreground_[static_cast<std::size_t>(to.fg & 15)];
    }
    if (to.bg >= 0 && to.bg != from.bg) {
        parts[count++] = &background_[static_cast<std::size_t>(to.bg & 7)];
    }
    return count;
}

std::size_t TerminalPainter::SgrLength(const SgrPart* const* parts, int count) {
    std::size_t length = 0, joined = 0;
    for (int i = 0; i < count; ++i) {
        length += parts[i]->params.empty() ? parts[i]->own.size() : parts[i]->params.size();
        if (!parts[i]->params.empty()) ++joined;
    }
    return joined > 0 ? length + joined + 2 : length;  // CSI, the semicolons and 'm'
}

void TerminalPainter::SetPen(const Pen& pen, std::string& out) {
    if (penKnown_ && pen.SameLook(pen_)) return;
    const SgrPart* parts[7];
    int count = 0;
    // A colour goes back to the terminal's own only with a reset, which is
    // always the shortest way there; an attribute is switched off with all
    // the others that way too, or, where the terminal has the ends of SGR
    // and that is shorter, alone.
    const bool colourGoes = (pen.fg < 0 && pen_.fg >= 0) || (pen.bg < 0 && pen_.bg >= 0);
    if (!penKnown_ || colourGoes || (pen_.bold && !pen.bold) || (pen_.reverse && !pen.reverse) ||
        (pen_.underline && !pen.underline)) {
        if (penKnown_ && hasEnds_ && !colourGoes) {
            const SgrPart* ends[7];
            const int endCount = PartsBetween(pen_, pen, true, ends);
            parts[0] = &reset_;
            count = 1 + PartsBetween(Pen{}, pen, false, parts + 1);
            if (SgrLength(ends, endCount) < SgrLength(parts, count)) {
                AppendSgr(ends, endCount, out);
                pen_ = pen;
                return;
            }
            count = 0;
        }
        if (reset_.params.empty()) out += reset_.own;
        parts[count++] = &reset_;
        pen_ = Pen{};
        penKnown_ = true;
        // A reset other than SGR 0 alone (an sgr0 of another form, or one
        // that sets the font as well) may have left the alternate set.
        if (!resetKeepsCharset_) acs_ = -1;
    }
    count += PartsBetween(pen_, pen, false, parts + count);
    AppendSgr(parts, count, out);
    pen_ = pen;
}

// The parts in the SGR form as one sequence, then the others as they are
// (a reset of another form has gone out before).
void TerminalPainter::AppendSgr(const SgrPart* const* parts, int count, std::string& out) const {
    const std::size_t start = out.size();
    for (int i = 0; i < count; ++i) {
        if (parts[i]->params.empty()) continue;
        out += out.size() == start ? "\033[" : ";";
        out += parts[i]->params;
    }
    if (out.size() != start) out += 'm';
    for (int i = 0; i < count; ++i) {
        if (parts[i]->params.empty() && parts[i] != &reset_) out += parts[i]->own;
    }
}

// Erased cells show the background and nothing of the other attributes.
inline bool TerminalPainter::ShowsErased(const Screen& screen, int y, int x, int bg,
                                         bool monochrome) const {
    const Cell& cell = screen.cells[static_cast<std::size_t>(y * ScreenColumns + x)];
    const Pen& pen = PenOf(cell, monochrome);
    const Glyph& glyph = GlyphOf(cell, pen);
    return glyph.length == 1 && glyph.bytes[0] == ' ' && pen.bg == bg && !pen.reverse &&
           !pen.underline;
}

int TerminalPainter::BlankRun(const Screen& screen, int y, int x, bool monochrome) const {
    if (!codes_.backColourErase || colours_ == ColourMode::None) return 0;
    if (codes_.ech.empty() && codes_.el.empty()) return 0;
    const int bg =
        PenOf(screen.cells[static_cast<std::size_t>(y * ScreenColumns + x)], monochrome).bg;
    if (bg < 0) return 0;
    int n = 0;
    while (x + n < ScreenColumns && ShowsErased(screen, y, x + n, bg, monochrome)) ++n;
    return n;
}

inline int TerminalPainter::NextChange(const Screen& screen, int y, int x, bool all,
                                       bool monochrome) const {
    const int base = y * ScreenColumns;
    while (x < ScreenColumns && !Changed(screen, base + x, all, monochrome)) ++x;
    return x;
}

// Unchanged cells up to the next change, in the pen already set, are written
// again when that is shorter than moving over them.
inline void TerminalPainter::RewriteUpTo(const Screen& screen, int y, int next, bool monochrome,
                                         std::string& out) {
    if (row_ != y || column_ >= next || !penKnown_) return;
    const int base = y * ScreenColumns;
    std::size_t bytes = 0;
    bool same = true;
    for (int i = column_; i < next && same; ++i) {
        const Cell& cell = screen.cells[static_cast<std::size_t>(base + i)];
        const Pen& pen = PenOf(cell, monochrome);
        const Glyph& glyph = GlyphOf(cell, pen);
        same = pen.SameLook(pen_) && (!hasAcs_ || acs_ == static_cast<int>(glyph.acs));
        bytes += glyph.length;
    }
    if (!same || bytes >= MoveLength(y, next)) return;
    for (int i = column_; i < next; ++i) {
        const Cell& cell = screen.cells[static_cast<std::size_t>(base + i)];
        PutGlyph(GlyphOf(cell, PenOf(cell, monochrome)), out);
    }
    column_ = next;
}

// Erases the blank run from x when that is shorter than writing it, and
// answers how many cells it took; 0 when they are to be written. The erase
// may reach farther (ErasedReach); erasedTo says how far.
inline int TerminalPainter::EraseBlanks(const Screen& screen, int y, int x, bool all,
                                        bool monochrome, int& erasedTo, std::string& out) {
    const int run = BlankRun(screen, y, x, monochrome);
    if (run <= 1) return 0;
    const int base = y * ScreenColumns;
    // Only up to the last changed cell of the run needs erasing.
    int needed = run;
    while (needed > 1 && !Changed(screen, base + x + needed - 1, all, monochrome)) --needed;
    const int after = NextChange(screen, y, x + needed, all, monochrome);
    const bool toEnd = x + run == ScreenColumns && !codes_.el.empty();
    std::size_t cost = toEnd ? codes_.el.size() : EchLength(needed);
    // The cursor stays where the erase began.
    if (after < ScreenColumns) cost += MoveLength(y, x, y, after);
    if ((!toEnd && codes_.ech.empty()) || cost >= static_cast<std::size_t>(needed)) return 0;
    const int reach =
        toEnd ? ScreenColumns : ErasedReach(screen, y, x, x + needed, all, monochrome);
    MoveTo(y, x, out);
    SetPen(PenOf(screen.cells[static_cast<std::size_t>(base + x)], monochrome), out);
    if (reach == ScreenColumns && !codes_.el.empty()) {
        out += codes_.el;
    } else {
        AppendEch(reach - x, out);
    }
    erasedTo = reach;
    return needed;
}

// Without REP, a blank run is erased on its own and then moved past; where
// changed cells come between it and later blank runs of the same background,
// one erase from x over them all spares those runs their own erases (the
// changed cells are written after it all the same), and costs a move past
// each. The answer: the end of the farthest run that saves most, or end.
int TerminalPainter::ErasedReach(const Screen& screen, int y, int x, int end, bool all,
                                 bool monochrome) const {
    if (ansiRep_) return end;
    const int base = y * ScreenColumns;
    const int bg = PenOf(screen.cells[static_cast<std::size_t>(base + x)], monochrome).bg;
    int best = end;
    long gain = 0, bestGain = 0;  // bytes spared by reaching, the erase's count left out
    for (int at = end; at < ScreenColumns;) {
        if (!ShowsErased(screen, y, at, bg, monochrome)) {
            if (!Changed(screen, base + at, all, monochrome)) break;
            ++at;
            continue;
        }
        const int run = BlankRun(screen, y, at, monochrome);
        int needed = run;
        while (needed > 0 && !Changed(screen, base + at + needed - 1, all, monochrome)) --needed;
        if (needed == 0) {  // erased again, they show the same
            at += run;
            continue;
        }
        const int after = NextChange(screen, y, at + needed, all, monochrome);
        const std::size_t past = after < ScreenColumns ? MoveLength(y, at, y, after) : 0;
        const bool toEnd = at + run == ScreenColumns && !codes_.el.empty();
        // The run alone: erased and moved past, or written.
        const std::size_t erased = (toEnd ? codes_.el.size() : EchLength(needed)) + past;
        const std::size_t alone = std::min(erased, static_cast<std::size_t>(needed));
        gain += static_cast<long>(alone) - static_cast<long>(past);
        const int reach = toEnd ? ScreenColumns : at + needed;
        const long longer = static_cast<long>(EchLength(reach - x) - EchLength(end - x));
        if (gain - longer > bestGain) {
            bestGain = gain - longer;
            best = reach;
        }
        at += run;
    }
    return best;
}

inline int TerminalPainter::RepeatRun(const Screen& screen, int y, int x, bool all,
                                      bool monochrome) const {
    if (!ansiRep_) return 0;
    const int base = y * ScreenColumns;
    const Cell& first = screen.cells[static_cast<std::size_t>(base + x)];
    const Glyph& glyph = GlyphOf(first, PenOf(first, monochrome));
    // Only a printable ASCII character is repeated: tmux, for one, repeats
    // nothing else (a UTF-8 character, a line-drawing one), and the row
    // would be left short on a terminal that takes the entry's REP so.
    if (glyph.length != 1 || glyph.acs || glyph.bytes[0] < ' ' || glyph.bytes[0] > '~') return 0;
    int run = 1;
    while (x + run < ScreenColumns &&
           screen.cells[static_cast<std::size_t>(base + x + run)] == first) {
        ++run;
    }
    // Only up to the last changed cell of the run needs writing (and the last
    // cell of the screen, which would scroll it, never counts as changed).
    while (run > 1 && !Changed(screen, base + x + run - 1, all, monochrome)) --run;
    std::size_t repeat = glyph.length + 3 + Digits(run - 1);
    if (run < 2 || repeat >= static_cast<std::size_t>(run) * glyph.length) return 0;
    if (BlankRun(screen, y, x, monochrome) < run) return run;
    // The same blanks erased instead: the cursor stays where the erase
    // began, and the end of the row may be erased whole.
    const int after = NextChange(screen, y, x + run, all, monochrome);
    std::size_t erase = 0;
    if (after == ScreenColumns && x + BlankRun(screen, y, x, monochrome) == ScreenColumns &&
        !codes_.el.empty()) {
        erase = codes_.el.size();
    } else if (!codes_.ech.empty()) {
        erase = 3 + Digits(run) + (after < ScreenColumns ? MoveLength(y, x, y, after) : 0);
    }
    if (after < ScreenColumns) repeat += MoveLength(y, x + run, y, after);
    return erase > 0 && erase <= repeat ? 0 : run;
}

inline void TerminalPainter::PutRepeated(const Screen& screen, int y, int x, int count,
                                         bool monochrome, std::string& out) {
    PutCell(screen, y, x, monochrome, out);
    out += "\033[";
    AppendNumber(out, count - 1);
    out += 'b';
    column_ = x + count;
    if (column_ == ScreenColumns) PastLastColumn(y, out);
}

// Where the cursor is depends on the terminal's margins: still on the last
// column with the wrap pending (the wrap glitch), or at the start of the
// next row. Either way, with automatic margins, the next character goes to
// the start of the next row, unless something else goes out first.
void TerminalPainter::PastLastColumn(int y, const std::string& out) {
    row_ = column_ = -1;
    wrapRow_ = -1;
    if (codes_.autoMargin && terminalColumns_ == ScreenColumns && y + 1 < ScreenRows) {
        wrapRow_ = y + 1;
        wrapAt_ = out.size();
    }
}

inline void TerminalPainter::PutCell(const Screen& screen, int y, int x, bool monochrome,
                                     std::string& out) {
    const Cell& cell = screen.cells[static_cast<std::size_t>(y * ScreenColumns + x)];
    const Pen& pen = PenOf(cell, monochrome);
    const Glyph& glyph = GlyphOf(cell, pen);
    if (x == 0 && wrapRow_ == y && wrapAt_ == out.size() && penKnown_ && pen.SameLook(pen_) &&
        (!hasAcs_ || acs_ == static_cast<int>(glyph.acs))) {
        row_ = y;  // the write wraps there
        column_ = 0;
    }
    MoveTo(y, x, out);
    SetPen(pen, out);
    PutGlyph(glyph, out);
    if (++column_ == ScreenColumns) PastLastColumn(y, out);
}

void TerminalPainter::PaintRow(const Screen& screen, int y, bool all, bool monochrome,
                               std::string& out) {
    // Cells up to erasedTo that show as erased in erasedBg are done.
    int erasedTo = 0, erasedBg = -1;
    for (int x = 0;;) {
        int next = NextChange(screen, y, x, all, monochrome);
        while (next < erasedTo && ShowsErased(screen, y, next, erasedBg, monochrome)) {
            next = NextChange(screen, y, next + 1, all, monochrome);
        }
        if (next == ScreenColumns) return;
        RewriteUpTo(screen, y, next, monochrome, out);
        x = next;
        if (const int repeated = RepeatRun(screen, y, x, all, monochrome)) {
            PutRepeated(screen, y, x, repeated, monochrome, out);
            x += repeated;
            continue;
        }
        if (const int erased = EraseBlanks(screen, y, x, all, monochrome, erasedTo, out)) {
            erasedBg = pen_.bg;
            x += erased;
            continue;
        }
        PutCell(screen, y, x, monochrome, out);
        ++x;
    }
}

int CursorVisibilityOf(const Cursor& cursor, int videoMode) {
    // Bit 5 of the start line switches the cursor off, as on the PC's video
    // adapter.
    const bool visible =
        cursor.visible && !(cursor.start & 0x20) && Screen::OnScreen(cursor.x, cursor.y);
    if (!visible) return 0;
    const int cellLines = videoMode == 7 ? 14 : 8;
    const int lines = cursor.end >= cursor.start ? cursor.end - cursor.start + 1 : cellLines;
    return lines * 2 > cellLines ? 2 : 1;
}

void TerminalPainter::PlaceCursor(const Cursor& cursor, int videoMode, std::string& out) {
    const int visibility = CursorVisibilityOf(cursor, videoMode);
    if (visibility == 0) {
        if (visibility_ != 0) out += codes_.cursor[0];
        visibility_ = 0;
        // A cursor that cannot be hidden waits in one place, out of the way,
        // rather than jumping after every change (the clock's, each second).
        if (park_) MoveTo(codes_.parkRow, codes_.parkColumn, out);
        return;
    }
    MoveTo(cursor.y - 1, cursor.x - 1, out);
    if (visibility != visibility_) {
        const std::string& show = codes_.cursor[static_cast<std::size_t>(visibility)];
        out += show.empty() ? codes_.cursor[1] : show;
        visibility_ = visibility;
    }
    const int shape = visibility == 2 ? 1 : 0;
    if (!codes_.shape[static_cast<std::size_t>(shape)].empty() && shape != shape_) {
        out += codes_.shape[static_cast<std::size_t>(shape)];
        shape_ = shape;
    }
}

void TerminalPainter::AppendCsr(int top, int bottom, std::string& out) const {
    AppendTwoNumbers(codes_.csr, ansiCsr_, top, bottom, 'r', out);
}

void TerminalPainter::Scroll(const Screen& screen, std::string& out) {
    if (codes_.csr.empty()) return;
    // The block of rows that the new screen shows moved by the most rows that
    // would otherwise be written again: new row y is painted row y + shift
    // for every y from first to last.
    int bestShift = 0, bestFirst = 0, bestLast = 0, bestGain = kFewestScrolledRows - 1;
    for (int shift = -kFarthestScroll; shift <= kFarthestScroll; ++shift) {
        if (shift == 0) continue;
        int first = -1, gain = 0;
        for (int y = 0; y <= ScreenRows; ++y) {
            const bool moved = y < ScreenRows && y + shift >= 0 && y + shift < ScreenRows &&
                               SameRow(screen, y, painted_, y + shift);
            if (moved) {
                if (first < 0) first = y;
                if (!SameRow(screen, y, painted_, y)) ++gain;
                continue;
            }
            if (first >= 0 && gain > bestGain) {
                bestShift = shift;
                bestFirst = first;
                bestLast = y - 1;
                bestGain = gain;
            }
            first = -1;
            gain = 0;
        }
    }
    if (bestShift == 0) return;
    // The rows that come in are erased in the terminal's own colours, and
    // then painted like a cleared screen.
    SetPen(Pen{}, out);
    const int count = bestShift > 0 ? bestShift : -bestShift;
    const int top = bestShift > 0 ? bestFirst : bestFirst + bestShift;
    const int bottom = bestShift > 0 ? bestLast + bestShift : bestLast;
    AppendCsr(top, bottom, out);
    // Setting the region sends the cursor home on most terminals.
    row_ = column_ = -1;
    MoveTo(bestShift > 0 ? bottom : top, 0, out);
    for (int i = 0; i < count; ++i) out += bestShift > 0 ? codes_.ind : codes_.ri;
    AppendCsr(0, terminalRows_ - 1, out);
    row_ = column_ = -1;
    if (bestShift > 0) {
        for (int y = bestFirst; y <= bestLast; ++y) CopyPaintedRow(y + bestShift, y);
        for (int y = bestLast + 1; y <= bottom; ++y) cleared_[static_cast<std::size_t>(y)] = true;
    } else {
        for (int y = bestLast; y >= bestFirst; --y) CopyPaintedRow(y + bestShift, y);
        for (int y = top; y < bestFirst; ++y) cleared_[static_cast<std::size_t>(y)] = true;
    }
}

void TerminalPainter::CopyPaintedRow(int from, int to) {
    std::memcpy(&painted_.cells[static_cast<std::size_t>(to * ScreenColumns)],
                &painted_.cells[static_cast<std::size_t>(from * ScreenColumns)],
                ScreenColumns * sizeof(Cell));
}

void TerminalPainter::Paint(const Screen& screen, std::string& out) {
    const bool monochrome = screen.videoMode == 7;
    const bool all = !known_ || screen.videoMode != paintedMode_;
    wrapRow_ = -1;
    // A cursor that goes away goes before the cells change under it.
    if (CursorVisibilityOf(screen.cursor, screen.videoMode) == 0 && visibility_ != 0) {
        out += codes_.cursor[0];
        visibility_ = 0;
    }
    if (all) {
        out += codes_.sgr0;
        pen_ = Pen{};
        penKnown_ = true;
        acs_ = -1;
        out += codes_.clear;
        row_ = column_ = 0;
    }
    cleared_.fill(all);
    if (!all) Scroll(screen, out);
    for (int y = 0; y < ScreenRows; ++y) {
        const bool cleared = cleared_[static_cast<std::size_t>(y)];
        if (!cleared && SameRow(screen, y, painted_, y)) continue;
        PaintRow(screen, y, cleared, monochrome, out);
    }
    painted_ = screen;
    paintedMode_ = screen.videoMode;
    known_ = true;
    PlaceCursor(screen.cursor, screen.videoMode, out);
}

void TerminalPainter::PaintNotice(const std::vector<std::string>& lines, int columns, int rows,
                                  std::string& out) {
    if (visibility_ != 0) out += codes_.cursor[0];
    visibility_ = 0;
    out += codes_.sgr0;
    pen_ = Pen{};
    penKnown_ = true;
    if (hasAcs_) out += codes_.rmacs;  // the notice is plain text
    acs_ = 0;
    out += codes_.clear;
    row_ = column_ = -1;
    const int top = (rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int left = (columns - static_cast<int>(lines[i].size())) / 2;
        AppendCup(top + static_cast<int>(i), left > 0 ? left : 0, out);
        out += lines[i];
    }
    known_ = false;
}

void TerminalPainter::Leave(std::string& out) const {
    if (hasAcs_ && acs_ != 0) out += codes_.rmacs;
    out += codes_.sgr0;
    out += codes_.cursor[1];
}

}  // namespace platform
