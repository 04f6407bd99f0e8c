// The DOS text attributes in terminal colours: which colour pairs a terminal
// gets, and how each attribute byte is drawn in them.
#pragma once

#include <cstdint>

namespace platform {

// How many colours the terminal offers. Eight: the dark colours only, with bold
// for the bright foregrounds; Sixteen: all sixteen foregrounds.
enum class ColourMode : std::uint8_t { None, Eight, Sixteen };

ColourMode ChooseColourMode(int colours, int pairs);

// The curses colour number of a DOS colour 0..15. DOS counts blue as 1 and red
// as 4, curses the other way round; 8..15 are the bright ones.
short CursesColour(int dosColour);

// How a cell with a DOS attribute is drawn: a colour pair and video attributes.
// blank: the character is drawn as a space (its colour is the background's).
struct CellStyle {
    short pair = 0;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool blank = false;
    bool operator==(const CellStyle&) const = default;
};

// monochrome: the attribute means what it means on a monochrome adapter
// (underline, intense, reverse) rather than colours; always so when the
// terminal has no colours. The blink bit (7) is not shown: the background stays
// one of the eight dark colours.
CellStyle StyleOf(std::uint8_t attr, ColourMode mode, bool monochrome);

// The colour pairs the mode uses are 1..PairCount(mode); their curses colours:
struct PairColours {
    short fg;
    short bg;
    bool operator==(const PairColours&) const = default;
};
int PairCount(ColourMode mode);
PairColours ColoursOfPair(ColourMode mode, short pair);

}  // namespace platform
