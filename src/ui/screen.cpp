/*
 * Draws by setting character and attribute pairs in the machine's screen grid. Windows form a
 * stack in the toolkit's state: opening saves the cells and the cursor underneath, closing puts
 * back the newest save, so windows must close in the reverse order of opening. The key-waiting
 * messages save what they cover, draw, wait in ReadKey and restore. Console output keeps its own
 * position relative to the viewport, apart from the screen's cursor, which it brings up to date
 * after writing.
 */
#include "ui/screen.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/speaker.h"
#include "ui/keyboard.h"
#include "ui/toolkit.h"

namespace ui {

namespace {

using platform::Cell;

platform::Screen& Grid(const Toolkit& tk) {
    return tk.machine.screen;
}

struct FrameChars {
    std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// The remainder drops the shadow part of the style: 7 gives 2, the double frame, while 0 and 5
// both give blanks.
FrameChars FrameFor(int style) {
    switch (style % 5) {
        case 1:
            return {218, 191, 192, 217, 196, 179};
        case 2:
            return {201, 187, 200, 188, 205, 186};
        case 3:
            return {214, 183, 211, 189, 196, 186};
        case 4:
            return {213, 184, 212, 190, 205, 179};
        default:
            return {' ', ' ', ' ', ' ', ' ', ' '};
    }
}

// Cells off the screen are dropped, so callers may draw boxes, shadows and texts that run over an
// edge without testing first.
void Put(Toolkit& tk, int x, int y, std::uint8_t ch, std::uint8_t attr) {
    if (platform::Screen::OnScreen(x, y)) Grid(tk).at(x, y) = Cell{ch, attr};
}

bool Monochrome(const Toolkit& tk) {
    return Grid(tk).videoMode == 7;
}

void SetShape(Toolkit& tk, int start, int end, bool visible) {
    platform::Cursor& c = Grid(tk).cursor;
    c.start = static_cast<std::uint8_t>(start);
    c.end = static_cast<std::uint8_t>(end);
    c.visible = visible;
}

// A rectangle wholly outside comes back inverted: columns 85 to 90 become 85 to 80. Callers must
// test for that or use loops that then don't run.
void Clip(int& x1, int& y1, int& x2, int& y2) {
    x1 = std::max(x1, 1);
    y1 = std::max(y1, 1);
    x2 = std::min(x2, ScreenColumns);
    y2 = std::min(y2, ScreenRows);
}

// Silent when the machine has no speaker. The span points into the caller's braced list, which is
// gone once the call has ended.
void PlayTones(Toolkit& tk, std::initializer_list<platform::Tone> tones, bool alert) {
    platform::Speaker* speaker = tk.machine.speaker;
    if (speaker) speaker->Play(std::span<const platform::Tone>(tones.begin(), tones.size()), alert);
}

}  // namespace

// The masks keep bit 7 clear: 15 on 7 gives 127, the highest value, and a background of 9 wraps to
// 1.
std::uint8_t MakeAttribute(int fg, int bg) {
    return static_cast<std::uint8_t>((fg & 15) + 16 * (bg & 7));
}

// The saved windows and screens are freed without being drawn back; the cells on the screen stay
// as they are.
void InitScreen(Toolkit& tk) {
    tk.screen = ScreenState{};
    tk.ConsoleAttribute = 0x07;
}

void FrameBox(Toolkit& tk, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
    std::uint8_t attr = MakeAttribute(fg, bg);
    FrameChars f = FrameFor(style);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            std::uint8_t ch = ' ';
            bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
            // Corners are tested before edges because a corner cell is also on two edges. In a box
            // one row high the top characters win.
            if (top && left)
                ch = f.topLeft;
            else if (top && right)
                ch = f.topRight;
            else if (bottom && left)
                ch = f.bottomLeft;
            else if (bottom && right)
                ch = f.bottomRight;
            else if (top || bottom)
                ch = f.horizontal;
            else if (left || right)
                ch = f.vertical;
            Put(tk, x, y, ch, attr);
        }
    }
}

bool OpenWindow(Toolkit& tk, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
    // Nothing has been pushed at this point, so a caller that gets false must not call
    // CloseWindow: it would close somebody else's window.
    if (static_cast<int>(tk.screen.windows.size()) >= MaxWindows) return false;
    bool shadow = style >= 5;
    // The shadow lies one column to the left and one row below, so the saved area grows by both. A
    // window 10,5 to 20,8 in style 6 saves 9,5 to 20,9.
    SavedWindow saved{shadow ? x1 - 1 : x1, y1, x2, shadow ? y2 + 1 : y2, {}, Grid(tk).cursor};
    Clip(saved.x1, saved.y1, saved.x2, saved.y2);
    // Must come before FrameBox, or closing would bring back the frame instead of what was under
    // it.
    SaveArea(tk, saved.x1, saved.y1, saved.x2, saved.y2, saved.cells);
    tk.screen.windows.push_back(std::move(saved));

    FrameBox(tk, x1, y1, x2, y2, fg, bg, style);
    if (shadow) {
        // For the window 10,5 to 20,8 the shadow fills column 9 on rows 6 to 9, then row 9 from
        // column 10 to 18.
        for (int y = y1 + 1; y <= y2 + 1; ++y) Put(tk, x1 - 1, y, 219, 8);
        for (int x = x1; x <= x2 - 2; ++x) Put(tk, x, y2 + 1, 219, 8);
    }
    return true;
}

void CloseWindow(Toolkit& tk) {
    if (tk.screen.windows.empty()) return;
    // A reference into the stack, so the pop has to come last.
    SavedWindow& w = tk.screen.windows.back();
    RestoreArea(tk, w.x1, w.y1, w.x2, w.y2, w.cells);
    Grid(tk).cursor = w.cursor;
    tk.screen.windows.pop_back();
}

int OpenWindowCount(const Toolkit& tk) {
    return static_cast<int>(tk.screen.windows.size());
}

void HorizontalLine(Toolkit& tk, int x1, int x2, int y, int fg, int bg, int style) {
    // The styles whose frames have a double top and bottom, with or without a shadow.
    bool doubled = style == 2 || style == 4 || style == 7 || style == 9;
    std::uint8_t attr = MakeAttribute(fg, bg);
    for (int x = x1; x <= x2; ++x) Put(tk, x, y, doubled ? 205 : 196, attr);
}

void VerticalLine(Toolkit& tk, int x, int y1, int y2, int fg, int bg, int style) {
    bool doubled = style == 2 || style == 4;
    std::uint8_t attr = MakeAttribute(fg, bg);
    for (int y = y1; y <= y2; ++y) Put(tk, x, y, doubled ? 186 : 179, attr);
}

void WriteAttrAt(Toolkit& tk, int x, int y, std::uint8_t attribute, std::string_view text) {
    std::size_t n = std::min<std::size_t>(text.size(), ScreenColumns);
    for (std::size_t i = 0; i < n; ++i) {
        Put(tk, x + static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), attribute);
    }
}

void WriteAt(Toolkit& tk, int x, int y, int fg, int bg, std::string_view text) {
    WriteAttrAt(tk, x, y, MakeAttribute(fg, bg), text);
}

// Put would replace the attribute too, so the character is set directly in the cell.
void WriteCharsAt(Toolkit& tk, int x, int y, std::string_view text) {
    std::size_t n = std::min<std::size_t>(text.size(), ScreenColumns);
    for (std::size_t i = 0; i < n; ++i) {
        int cx = x + static_cast<int>(i);
        if (platform::Screen::OnScreen(cx, y)) {
            Grid(tk).at(cx, y).ch = static_cast<std::uint8_t>(text[i]);
        }
    }
}

void WriteCentred(Toolkit& tk, int y, int fg, int bg, std::string_view text) {
    WriteAt(tk, 40 - static_cast<int>(text.size()) / 2, y, fg, bg, text);
}

void WriteBetween(Toolkit& tk, int x1, int x2, int y, int fg, int bg, std::string_view text) {
    int span = x2 - x1 + 1;
    int length = static_cast<int>(text.size());
    // A spare odd cell goes to the right: 4 characters between columns 10 and 20 leave 7 cells and
    // start at column 13. A text that fills or exceeds the span starts at x1 and is not cut at x2.
    WriteAt(tk, length < span ? x1 + (span - length) / 2 : x1, y, fg, bg, text);
}

KeyCode AskKey(Toolkit& tk, int x, int y, int fg, int bg, int style, std::string_view text) {
    bool opened = OpenWindow(tk, x, y, x + static_cast<int>(text.size()) + 1, y + 2, fg, bg, style);
    WriteAt(tk, x + 1, y + 1, fg, bg, text);
    KeyCode key = ReadKey(tk);
    // Only a window opened here is closed; with the stack full, this would take down a caller's
    // window.
    if (opened) CloseWindow(tk);
    return key;
}

void ShowMessage(Toolkit& tk, int x, int y, int fg, int bg, int style, std::string_view text) {
    AskKey(tk, x, y, fg, bg, style, text);
}

KeyCode LineMessage(Toolkit& tk, int x, int y, int fg, int bg, std::string_view text) {
    // An empty text gives x2 = x - 1, so nothing is saved or restored, yet the key is still
    // awaited. 20 characters at column 70 end at 80.
    int x2 = std::min(x + static_cast<int>(text.size()) - 1, ScreenColumns);
    AreaBuffer saved;
    if (x2 >= x) SaveArea(tk, x, y, x2, y, saved);
    WriteAt(tk, x, y, fg, bg, text);
    KeyCode key = ReadKey(tk);
    if (x2 >= x) RestoreArea(tk, x, y, x2, y, saved);
    return key;
}

void SaveScreen(Toolkit& tk, int slot) {
    if (slot < 1 || slot > 10) return;
    // The slot's memory is made once and reused; a later save into the same slot overwrites the
    // earlier one.
    std::unique_ptr<SavedScreen>& saved = tk.screen.slots[slot - 1];
    if (!saved) saved = std::make_unique<SavedScreen>();
    saved->cells = Grid(tk).cells;
    saved->cursor = Grid(tk).cursor;
}

void RestoreScreen(Toolkit& tk, int slot) {
    // A slot never saved into leaves the screen untouched. Restoring doesn't empty a slot, so it
    // can be restored again.
    if (slot < 1 || slot > 10 || !tk.screen.slots[slot - 1]) return;
    Grid(tk).cells = tk.screen.slots[slot - 1]->cells;
    Grid(tk).cursor = tk.screen.slots[slot - 1]->cursor;
}

void SaveArea(Toolkit& tk, int x1, int y1, int x2, int y2, AreaBuffer& buffer) {
    Clip(x1, y1, x2, y2);
    // Cleared before the test, so an area wholly off the screen yields an empty buffer rather than
    // old contents.
    buffer.clear();
    if (x2 < x1 || y2 < y1) return;
    buffer.reserve(static_cast<std::size_t>((x2 - x1 + 1) * (y2 - y1 + 1) * 2));
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            buffer.push_back(Grid(tk).at(x, y).ch);
            buffer.push_back(Grid(tk).at(x, y).attr);
        }
    }
}

// Needs the same rectangle as the SaveArea call: both clip it alike and walk it row by row, so the
// bytes meet their cells again.
void RestoreArea(Toolkit& tk, int x1, int y1, int x2, int y2, const AreaBuffer& buffer) {
    Clip(x1, y1, x2, y2);
    std::size_t i = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            // A buffer that is too short ends the restore; the remaining cells keep what they
            // show.
            if (i + 2 > buffer.size()) return;
            Grid(tk).at(x, y) = Cell{buffer[i], buffer[i + 1]};
            i += 2;
        }
    }
}

void MoveBlock(Toolkit& tk, int x1, int y1, int x2, int y2, int x, int y) {
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (w <= 0 || h <= 0) return;
    // Read everything first, so an overlapping target never reads cells it has
    // already overwritten.
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(w * h));
    for (int row = y1; row <= y2; ++row) {
        for (int col = x1; col <= x2; ++col) {
            // Source cells off the screen become default cells, which keeps the list at exactly w
            // * h entries for the copy below.
            cells.push_back(platform::Screen::OnScreen(col, row) ? Grid(tk).at(col, row) : Cell{});
        }
    }
    std::size_t i = 0;
    for (int row = 0; row < h; ++row) {
        // The index advances even for target cells that are skipped, so the rest stay aligned.
        for (int col = 0; col < w; ++col, ++i) {
            if (platform::Screen::OnScreen(x + col, y + row))
                Grid(tk).at(x + col, y + row) = cells[i];
        }
    }
}

void SetViewport(Toolkit& tk, int x1, int y1, int x2, int y2) {
    Clip(x1, y1, x2, y2);
    // An empty or off-screen rectangle leaves the old viewport and console position in force.
    if (x2 < x1 || y2 < y1) return;
    tk.screen.viewport = {x1, y1, x2, y2};
    tk.screen.consoleX = 1;
    tk.screen.consoleY = 1;
}

Viewport GetViewport(const Toolkit& tk) {
    return tk.screen.viewport;
}

void ClearViewport(Toolkit& tk) {
    const Viewport& v = tk.screen.viewport;
    for (int y = v.y1; y <= v.y2; ++y) {
        for (int x = v.x1; x <= v.x2; ++x) Put(tk, x, y, ' ', tk.ConsoleAttribute);
    }
    tk.screen.consoleX = 1;
    tk.screen.consoleY = 1;
}

namespace {
void ConsoleNewLine(Toolkit& tk) {
    const Viewport& v = tk.screen.viewport;
    tk.screen.consoleX = 1;
    // With a viewport on rows 5 to 10, console row 6 is screen row 10. That is not above the last
    // row, so the text scrolls and the console row stays 6.
    if (v.y1 + tk.screen.consoleY - 1 < v.y2) {
        ++tk.screen.consoleY;
        return;
    }
    // In a viewport one row high the source has no rows and MoveBlock does nothing; blanking the
    // row below is then the whole scroll.
    MoveBlock(tk, v.x1, v.y1 + 1, v.x2, v.y2, v.x1, v.y1);
    for (int x = v.x1; x <= v.x2; ++x) Put(tk, x, v.y2, ' ', tk.ConsoleAttribute);
}
}  // namespace

void ConsoleWrite(Toolkit& tk, std::string_view text) {
    const Viewport& v = tk.screen.viewport;
    for (char c : text) {
        if (c == '\n') {
            ConsoleNewLine(tk);
            continue;
        }
        // The wrap waits for the next character, so text that exactly fills the last row doesn't
        // scroll it, and a newline after a full row advances only one row.
        if (v.x1 + tk.screen.consoleX - 1 > v.x2) ConsoleNewLine(tk);
        Put(tk, v.x1 + tk.screen.consoleX - 1, v.y1 + tk.screen.consoleY - 1,
            static_cast<std::uint8_t>(c), tk.ConsoleAttribute);
        ++tk.screen.consoleX;
    }
    // After a full row of 80 the console column is 81; the limit holds the visible cursor at 80.
    Grid(tk).cursor.x = std::min(v.x1 + tk.screen.consoleX - 1, ScreenColumns);
    Grid(tk).cursor.y = v.y1 + tk.screen.consoleY - 1;
}

void ConsoleWriteLine(Toolkit& tk, std::string_view text) {
    ConsoleWrite(tk, text);
    ConsoleNewLine(tk);
    // ConsoleNewLine changes only the console position, so the screen's cursor must be moved here.
    Grid(tk).cursor.x = tk.screen.viewport.x1;
    Grid(tk).cursor.y = tk.screen.viewport.y1 + tk.screen.consoleY - 1;
}

void SetCursor(Toolkit& tk, int x, int y) {
    const Viewport& v = tk.screen.viewport;
    // Positions count from the viewport: with its left edge at column 10, x = 3 is screen column
    // 12.
    Grid(tk).cursor.x = std::clamp(v.x1 + x - 1, 1, ScreenColumns);
    Grid(tk).cursor.y = std::clamp(v.y1 + y - 1, 1, ScreenRows);
    tk.screen.consoleX = x;
    tk.screen.consoleY = y;
}

void CursorOn(Toolkit& tk) {
    Monochrome(tk) ? SetShape(tk, 12, 13, true) : SetShape(tk, 6, 7, true);
}
void CursorBlock(Toolkit& tk) {
    Monochrome(tk) ? SetShape(tk, 0, 13, true) : SetShape(tk, 0, 7, true);
}
void CursorHalf(Toolkit& tk) {
    Monochrome(tk) ? SetShape(tk, 8, 13, true) : SetShape(tk, 4, 7, true);
}
// The shape is kept; the calls that set a shape make the cursor visible again.
void CursorOff(Toolkit& tk) {
    Grid(tk).cursor.visible = false;
}

CursorInfo GetCursor(const Toolkit& tk) {
    const platform::Cursor& c = Grid(tk).cursor;
    return CursorInfo{c.x, c.y, c.start, c.end, c.visible};
}

void SetCursorShape(Toolkit& tk, int start, int end) {
    SetShape(tk, start, end, true);
}

// Takes screen positions, as GetCursor returns them, not viewport ones, and leaves the console
// position alone.
void SetCursorInfo(Toolkit& tk, const CursorInfo& info) {
    platform::Cursor& c = Grid(tk).cursor;
    c.x = std::clamp(info.x, 1, ScreenColumns);
    c.y = std::clamp(info.y, 1, ScreenRows);
    c.start = static_cast<std::uint8_t>(info.start);
    c.end = static_cast<std::uint8_t>(info.end);
    c.visible = info.visible;
}

int VideoMode(const Toolkit& tk) {
    return Grid(tk).videoMode;
}

// 200 clicks of 1 ms at 3000 Hz make one 200 ms tone.
void ErrorBeep(Toolkit& tk) {
    PlayTones(tk, {{3000, 200}}, true);
}

void DoneTone(Toolkit& tk) {
    PlayTones(tk, {{800, 150}, {600, 100}}, false);
}

}  // namespace ui
