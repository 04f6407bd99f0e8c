// Screen and window services for the 80 x 25 text screen: windows with frames
// and shadows, writing, messages and questions, saved screens and areas, the
// console viewport, the cursor, and the two tones. Columns (x) and rows (y)
// count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

struct Toolkit;

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int MaxWindows = 10;

// fg + 16 * bg; fg 0-15, bg 0-7.
std::uint8_t MakeAttribute(int fg, int bg);

// Resets the window stack, the saved screens, the viewport and the cursor.
void InitScreen(Toolkit& tk);

// Styles: 0 blanks; 1 single; 2 double; 3 double sides, single top and bottom;
// 4 single sides, double top and bottom; 5-9 as 0-4 with a shadow.
// Returns false (and changes nothing) when ten windows are open already.
bool OpenWindow(Toolkit& tk, int x1, int y1, int x2, int y2, int fg, int bg, int style);
void CloseWindow(Toolkit& tk);
int OpenWindowCount(const Toolkit& tk);

void FrameBox(Toolkit& tk, int x1, int y1, int x2, int y2, int fg, int bg, int style);
void HorizontalLine(Toolkit& tk, int x1, int x2, int y, int fg, int bg, int style);
void VerticalLine(Toolkit& tk, int x, int y1, int y2, int fg, int bg, int style);

void WriteAt(Toolkit& tk, int x, int y, int fg, int bg, std::string_view text);
void WriteAttrAt(Toolkit& tk, int x, int y, std::uint8_t attribute, std::string_view text);
void WriteCharsAt(Toolkit& tk, int x, int y, std::string_view text);  // keeps the attributes
void WriteCentred(Toolkit& tk, int y, int fg, int bg, std::string_view text);
void WriteBetween(Toolkit& tk, int x1, int x2, int y, int fg, int bg, std::string_view text);

// One-line framed window at (x, y) - (x + length + 1, y + 2); waits for a key
// through ReadKey, then closes.
void ShowMessage(Toolkit& tk, int x, int y, int fg, int bg, int style, std::string_view text);
KeyCode AskKey(Toolkit& tk, int x, int y, int fg, int bg, int style, std::string_view text);
// The text over row y without a frame; waits for a key, restores the cells.
KeyCode LineMessage(Toolkit& tk, int x, int y, int fg, int bg, std::string_view text);

// Whole screen and cursor, slots 1-10; slot 1 holds the screen found at start.
void SaveScreen(Toolkit& tk, int slot);
void RestoreScreen(Toolkit& tk, int slot);

// Two bytes a cell (character, attribute), row by row.
using AreaBuffer = std::vector<std::uint8_t>;
void SaveArea(Toolkit& tk, int x1, int y1, int x2, int y2, AreaBuffer& buffer);
void RestoreArea(Toolkit& tk, int x1, int y1, int x2, int y2, const AreaBuffer& buffer);
// Copies the rectangle so that its top left lands on (x, y); overlap is safe.
void MoveBlock(Toolkit& tk, int x1, int y1, int x2, int y2, int x, int y);

// The console region: ClearViewport blanks it in the toolkit's ConsoleAttribute, ConsoleWrite
// writes at the cursor inside it, SetCursor counts from its top left.
void SetViewport(Toolkit& tk, int x1, int y1, int x2, int y2);
struct Viewport {
    int x1, y1, x2, y2;
};
Viewport GetViewport(const Toolkit& tk);
void ClearViewport(Toolkit& tk);
void ConsoleWrite(Toolkit& tk, std::string_view text);
void ConsoleWriteLine(Toolkit& tk, std::string_view text);
void SetCursor(Toolkit& tk, int x, int y);

struct CursorInfo {
    int x, y;        // screen column and row
    int start, end;  // scan lines
    bool visible;
};
void CursorOn(Toolkit& tk);     // scan lines 6-7 (monochrome 12-13)
void CursorBlock(Toolkit& tk);  // 0-7 (0-13)
void CursorHalf(Toolkit& tk);   // 4-7 (8-13)
void CursorOff(Toolkit& tk);
CursorInfo GetCursor(const Toolkit& tk);
void SetCursorShape(Toolkit& tk, int start, int end);
void SetCursorInfo(Toolkit& tk, const CursorInfo& info);  // place, shape and visibility at once

// The video mode of the display; 7 is monochrome.
int VideoMode(const Toolkit& tk);

void ErrorBeep(Toolkit& tk);  // 3000 Hz for 200 ms (200 times 1 ms)
void DoneTone(Toolkit& tk);   // 800 Hz 150 ms, 600 Hz 100 ms

}  // namespace ui
