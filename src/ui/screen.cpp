/*
 * Draws on the text cells of the machine's screen and keeps beside them a stack of open windows,
 * ten slots for whole screens and a viewport with its own writing position. Opening a window saves
 * the cells it will cover and the machine's cursor before drawing; closing puts back the newest
 * one, so windows have to close in the reverse order of opening. Frames, lines and coloured text
 * pass through one function that drops cells off the screen, so callers may pass coordinates
 * beyond the edges. Console output wraps and scrolls inside the viewport and then moves the
 * machine's cursor after it.
 */
#include "ui/screen.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/machine.h"
#include "platform/speaker.h"
#include "ui/keyboard.h"

namespace ui {

std::uint8_t ConsoleAttribute = 0x07;

namespace {

using platform::Cell;

platform::Screen& Grid() {
    return platform::TheMachine().screen;
}

// One entry of the window stack, filled before the frame is drawn so that CloseWindow can put back
// both the cells and the cursor.
struct SavedWindow {
    int x1, y1, x2, y2;  // the saved rectangle, shadow included, clipped to the screen
    AreaBuffer cells;
    platform::Cursor cursor;
};

struct SavedScreen {
    std::array<Cell, ScreenColumns * ScreenRows> cells;
    platform::Cursor cursor;
};

struct ScreenState {
    std::vector<SavedWindow> windows;
    // Made when first saved into: ten screens in place would be 40 KB that
    // every start of the program writes.
    std::array<std::unique_ptr<SavedScreen>, 10> slots;
    Viewport viewport{1, 1, ScreenColumns, ScreenRows};
    int consoleX = 1, consoleY = 1;  // console cursor, relative to the viewport
} state;

struct FrameChars {
    std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// The style modulo 5 picks the characters, so 7 gives the same double frame as 2; the shadow of
// styles from 5 up is drawn by OpenWindow. The numbers are box-drawing characters of code page
// 437.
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

// A cell off the screen is dropped here, so the loops that call this need no clipping of their
// own.
void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    if (platform::Screen::OnScreen(x, y)) Grid().at(x, y) = Cell{ch, attr};
}

bool Monochrome() {
    return Grid().videoMode == 7;
}

void SetShape(int start, int end, bool visible) {
    platform::Cursor& c = Grid().cursor;
    c.start = static_cast<std::uint8_t>(start);
    c.end = static_cast<std::uint8_t>(end);
    c.visible = visible;
}

// A rectangle wholly off the screen comes back inverted: columns 85-90 become 85-80. SaveArea and
// SetViewport test for that, and the loops of RestoreArea then do not run.
void Clip(int& x1, int& y1, int& x2, int& y2) {
    x1 = std::max(x1, 1);
    y1 = std::max(y1, 1);
    x2 = std::min(x2, ScreenColumns);
    y2 = std::min(y2, ScreenRows);
}

void PlayTones(std::initializer_list<platform::Tone> tones, bool alert) {
    platform::Speaker* speaker = platform::TheMachine().speaker;
    // Without a speaker the tones are skipped. The span only borrows the caller's list, whose
    // array ends with the calling statement.
    if (speaker) speaker->Play(std::span<const platform::Tone>(tones.begin(), tones.size()), alert);
}

}  // namespace

std::uint8_t MakeAttribute(int fg, int bg) {
    // The masks keep each colour out of the other's bits: 14 on 1 gives 14 + 16 = 30, and a
    // background of 9 counts as 1. The result stays below 128.
    return static_cast<std::uint8_t>((fg & 15) + 16 * (bg & 7));
}

void InitScreen() {
    // Frees the saved windows and screens without drawing them back; the cells on the screen and
    // the machine's cursor stay as they are.
    state = ScreenState{};
    ConsoleAttribute = 0x07;
}

void FrameBox(int x1, int y1, int x2, int y2, int fg, int bg, int style) {
    std::uint8_t attr = MakeAttribute(fg, bg);
    FrameChars f = FrameFor(style);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            std::uint8_t ch = ' ';
            // Corners are tested before edges, because a corner cell satisfies both tests. In a
            // box one row high each cell counts as top, so only the top characters show.
            bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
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
            Put(x, y, ch, attr);
        }
    }
}

bool OpenWindow(int x1, int y1, int x2, int y2, int fg, int bg, int style) {
    // Refused before a cell is touched. The caller must not answer a refusal with CloseWindow,
    // which would close the window below instead.
    if (static_cast<int>(state.windows.size()) >= MaxWindows) return false;
    bool shadow = style >= 5;
    // The shadow lies one column left of the frame and one row below it, so the saved rectangle
    // grows that way: 10,5 to 30,8 with style 6 saves 9,5 to 30,9.
    SavedWindow saved{shadow ? x1 - 1 : x1, y1, x2, shadow ? y2 + 1 : y2, {}, Grid().cursor};
    Clip(saved.x1, saved.y1, saved.x2, saved.y2);
    SaveArea(saved.x1, saved.y1, saved.x2, saved.y2, saved.cells);
    state.windows.push_back(std::move(saved));

    FrameBox(x1, y1, x2, y2, fg, bg, style);
    if (shadow) {
        // The shadow's column starts one row under the top edge and takes in the lower corner; its
        // row stops two columns short of the right edge.
        for (int y = y1 + 1; y <= y2 + 1; ++y) Put(x1 - 1, y, 219, 8);
        for (int x = x1; x <= x2 - 2; ++x) Put(x, y2 + 1, 219, 8);
    }
    return true;
}

void CloseWindow() {
    if (state.windows.empty()) return;
    SavedWindow& w = state.windows.back();
    // The reference points into the stack and dies with pop_back, so cells and cursor are put back
    // first.
    RestoreArea(w.x1, w.y1, w.x2, w.y2, w.cells);
    Grid().cursor = w.cursor;
    state.windows.pop_back();
}

int OpenWindowCount() {
    return static_cast<int>(state.windows.size());
}

void HorizontalLine(int x1, int x2, int y, int fg, int bg, int style) {
    bool doubled = style == 2 || style == 4 || style == 7 || style == 9;
    std::uint8_t attr = MakeAttribute(fg, bg);
    for (int x = x1; x <= x2; ++x) Put(x, y, doubled ? 205 : 196, attr);
}

void VerticalLine(int x, int y1, int y2, int fg, int bg, int style) {
    bool doubled = style == 2 || style == 4;
    std::uint8_t attr = MakeAttribute(fg, bg);
    for (int y = y1; y <= y2; ++y) Put(x, y, doubled ? 186 : 179, attr);
}

void WriteAttrAt(int x, int y, std::uint8_t attribute, std::string_view text) {
    // At most one screen row is written. Text that runs past the right edge is dropped rather than
    // carried to the next row.
    std::size_t n = std::min<std::size_t>(text.size(), ScreenColumns);
    for (std::size_t i = 0; i < n; ++i) {
        Put(x + static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), attribute);
    }
}

void WriteAt(int x, int y, int fg, int bg, std::string_view text) {
    WriteAttrAt(x, y, MakeAttribute(fg, bg), text);
}

void WriteCharsAt(int x, int y, std::string_view text) {
    std::size_t n = std::min<std::size_t>(text.size(), ScreenColumns);
    for (std::size_t i = 0; i < n; ++i) {
        int cx = x + static_cast<int>(i);
        if (platform::Screen::OnScreen(cx, y)) {
            // Sets the character byte alone; Put would replace the whole cell and with it the
            // colours.
            Grid().at(cx, y).ch = static_cast<std::uint8_t>(text[i]);
        }
    }
}

void WriteCentred(int y, int fg, int bg, std::string_view text) {
    // Half the length is rounded down, so texts of 10 and of 11 characters both start at column
    // 35.
    WriteAt(40 - static_cast<int>(text.size()) / 2, y, fg, bg, text);
}

void WriteBetween(int x1, int x2, int y, int fg, int bg, std::string_view text) {
    int span = x2 - x1 + 1;
    int length = static_cast<int>(text.size());
    // Columns 10-20 give a span of 11, so a text of 4 starts at 10 + 7 / 2 = 13. A text as long as
    // the span or longer starts at x1 and is not cut at x2.
    WriteAt(length < span ? x1 + (span - length) / 2 : x1, y, fg, bg, text);
}

KeyCode AskKey(int x, int y, int fg, int bg, int style, std::string_view text) {
    // The frame is two columns wider than the text: 5 characters at column 10 get a frame from 10
    // to 16 and fill columns 11 to 15.
    bool opened = OpenWindow(x, y, x + static_cast<int>(text.size()) + 1, y + 2, fg, bg, style);
    WriteAt(x + 1, y + 1, fg, bg, text);
    KeyCode key = ReadKey();
    // Only a window opened by this call is closed; otherwise a refused one would cost the caller
    // its own top window.
    if (opened) CloseWindow();
    return key;
}

void ShowMessage(int x, int y, int fg, int bg, int style, std::string_view text) {
    AskKey(x, y, fg, bg, style, text);
}

KeyCode LineMessage(int x, int y, int fg, int bg, std::string_view text) {
    // The last column covered. For an empty text it is x - 1, so nothing is saved or restored, but
    // the key is still awaited.
    int x2 = std::min(x + static_cast<int>(text.size()) - 1, ScreenColumns);
    AreaBuffer saved;
    if (x2 >= x) SaveArea(x, y, x2, y, saved);
    WriteAt(x, y, fg, bg, text);
    KeyCode key = ReadKey();
    if (x2 >= x) RestoreArea(x, y, x2, y, saved);
    return key;
}

void SaveScreen(int slot) {
    if (slot < 1 || slot > 10) return;
    std::unique_ptr<SavedScreen>& saved = state.slots[slot - 1];
    // The slot keeps its memory, so a later save into it overwrites the earlier screen in place.
    if (!saved) saved = std::make_unique<SavedScreen>();
    saved->cells = Grid().cells;
    saved->cursor = Grid().cursor;
}

void RestoreScreen(int slot) {
    // A slot that was never saved into changes nothing. A filled one stays filled and can be
    // restored again.
    if (slot < 1 || slot > 10 || !state.slots[slot - 1]) return;
    Grid().cells = state.slots[slot - 1]->cells;
    Grid().cursor = state.slots[slot - 1]->cursor;
}

void SaveArea(int x1, int y1, int x2, int y2, AreaBuffer& buffer) {
    // Clipping comes before the copy, so the buffer holds on-screen cells only, and none for an
    // area wholly outside. Three columns by two rows make 3 * 2 * 2 = 12 bytes.
    Clip(x1, y1, x2, y2);
    buffer.clear();
    if (x2 < x1 || y2 < y1) return;
    buffer.reserve(static_cast<std::size_t>((x2 - x1 + 1) * (y2 - y1 + 1) * 2));
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            buffer.push_back(Grid().at(x, y).ch);
            buffer.push_back(Grid().at(x, y).attr);
        }
    }
}

// Needs the rectangle that was given to SaveArea: the buffer carries no dimensions, and the cells
// line up only because both functions clip alike. A buffer that runs out early ends the copy.
void RestoreArea(int x1, int y1, int x2, int y2, const AreaBuffer& buffer) {
    Clip(x1, y1, x2, y2);
    std::size_t i = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (i + 2 > buffer.size()) return;
            Grid().at(x, y) = Cell{buffer[i], buffer[i + 1]};
            i += 2;
        }
    }
}

void MoveBlock(int x1, int y1, int x2, int y2, int x, int y) {
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (w <= 0 || h <= 0) return;
    // Read everything first, so an overlapping target never reads cells it has
    // already overwritten.
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(w * h));
    for (int row = y1; row <= y2; ++row) {
        for (int col = x1; col <= x2; ++col) {
            // An off-screen source cell still takes a place in the list, so that each row has w
            // entries and the second pass stays in step.
            cells.push_back(platform::Screen::OnScreen(col, row) ? Grid().at(col, row) : Cell{});
        }
    }
    std::size_t i = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col, ++i) {
            if (platform::Screen::OnScreen(x + col, y + row))
                Grid().at(x + col, y + row) = cells[i];
        }
    }
}

void SetViewport(int x1, int y1, int x2, int y2) {
    Clip(x1, y1, x2, y2);
    // A rectangle with nothing on the screen leaves the old viewport and the console position in
    // force.
    if (x2 < x1 || y2 < y1) return;
    state.viewport = {x1, y1, x2, y2};
    state.consoleX = 1;
    state.consoleY = 1;
}

Viewport GetViewport() {
    return state.viewport;
}

void ClearViewport() {
    const Viewport& v = state.viewport;
    for (int y = v.y1; y <= v.y2; ++y) {
        for (int x = v.x1; x <= v.x2; ++x) Put(x, y, ' ', ConsoleAttribute);
    }
    state.consoleX = 1;
    state.consoleY = 1;
}

namespace {
// Moves to the next row or, on the last one, scrolls. With viewport rows 5-10, consoleY 6 is row
// 10: the text moves up, row 10 is blanked and consoleY stays 6. In a viewport one row high
// MoveBlock gets a height of 0 and only the blanking happens.
void ConsoleNewLine() {
    const Viewport& v = state.viewport;
    state.consoleX = 1;
    if (v.y1 + state.consoleY - 1 < v.y2) {
        ++state.consoleY;
        return;
    }
    MoveBlock(v.x1, v.y1 + 1, v.x2, v.y2, v.x1, v.y1);
    for (int x = v.x1; x <= v.x2; ++x) Put(x, v.y2, ' ', ConsoleAttribute);
}
}  // namespace

void ConsoleWrite(std::string_view text) {
    const Viewport& v = state.viewport;
    for (char c : text) {
        if (c == '\n') {
            ConsoleNewLine();
            continue;
        }
        // Wrapping waits for the next character. A text that just fills the row leaves consoleX
        // one past the edge, and a line feed after it then makes one new line, not two.
        if (v.x1 + state.consoleX - 1 > v.x2) ConsoleNewLine();
        Put(v.x1 + state.consoleX - 1, v.y1 + state.consoleY - 1, static_cast<std::uint8_t>(c),
            ConsoleAttribute);
        ++state.consoleX;
    }
    // After a full row 80 columns wide consoleX is 81, a column the screen does not have, hence
    // the limit.
    Grid().cursor.x = std::min(v.x1 + state.consoleX - 1, ScreenColumns);
    Grid().cursor.y = v.y1 + state.consoleY - 1;
}

void ConsoleWriteLine(std::string_view text) {
    ConsoleWrite(text);
    ConsoleNewLine();
    // ConsoleWrite placed the machine's cursor before the new line was made, so it is set again
    // here.
    Grid().cursor.x = state.viewport.x1;
    Grid().cursor.y = state.viewport.y1 + state.consoleY - 1;
}

// Counts from the viewport's top left: with a viewport that starts at column 10, x = 3 is screen
// column 12. Only the machine's cursor is clamped; the console position keeps the values given.
void SetCursor(int x, int y) {
    const Viewport& v = state.viewport;
    Grid().cursor.x = std::clamp(v.x1 + x - 1, 1, ScreenColumns);
    Grid().cursor.y = std::clamp(v.y1 + y - 1, 1, ScreenRows);
    state.consoleX = x;
    state.consoleY = y;
}

void CursorOn() {
    Monochrome() ? SetShape(12, 13, true) : SetShape(6, 7, true);
}
void CursorBlock() {
    Monochrome() ? SetShape(0, 13, true) : SetShape(0, 7, true);
}
void CursorHalf() {
    Monochrome() ? SetShape(8, 13, true) : SetShape(4, 7, true);
}
void CursorOff() {
    // The scan lines stay as they were, and GetCursor still reports them.
    Grid().cursor.visible = false;
}

CursorInfo GetCursor() {
    const platform::Cursor& c = Grid().cursor;
    return CursorInfo{c.x, c.y, c.start, c.end, c.visible};
}

void SetCursorShape(int start, int end) {
    SetShape(start, end, true);
}

// Takes screen coordinates, as GetCursor gives them, not viewport ones. The console position is
// untouched, so the next ConsoleWrite goes on where the last one ended.
void SetCursorInfo(const CursorInfo& info) {
    platform::Cursor& c = Grid().cursor;
    c.x = std::clamp(info.x, 1, ScreenColumns);
    c.y = std::clamp(info.y, 1, ScreenRows);
    c.start = static_cast<std::uint8_t>(info.start);
    c.end = static_cast<std::uint8_t>(info.end);
    c.visible = info.visible;
}

int VideoMode() {
    return Grid().videoMode;
}

// 200 clicks of 1 ms at 3000 Hz make one 200 ms tone.
void ErrorBeep() {
    PlayTones({{3000, 200}}, true);
}

void DoneTone() {
    PlayTones({{800, 150}, {600, 100}}, false);
}

}  // namespace ui
