// The text screen of the machine: 80 x 25 cells of a code page 437 character
// and an attribute byte, a cursor with a place, a shape and a visibility, and
// the video mode. Everything above the platform draws into this grid; a
// terminal backend shows it.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Cursor {
    int x = 1;               // column 1..80
    int y = 1;               // row 1..25
    std::uint8_t start = 6;  // first scan line
    std::uint8_t end = 7;    // last scan line
    bool visible = true;
    bool operator==(const Cursor&) const = default;
};

struct Screen {
    std::array<Cell, ScreenColumns * ScreenRows> cells{};
    Cursor cursor{};
    int videoMode = 3;  // 3 = 80x25 colour text, 7 = monochrome

    // 1-based column and row; callers keep them on the screen.
    Cell& at(int x, int y) { return cells[(y - 1) * ScreenColumns + (x - 1)]; }
    const Cell& at(int x, int y) const { return cells[(y - 1) * ScreenColumns + (x - 1)]; }
    static bool OnScreen(int x, int y) {
        return x >= 1 && x <= ScreenColumns && y >= 1 && y <= ScreenRows;
    }
};

}  // namespace platform
