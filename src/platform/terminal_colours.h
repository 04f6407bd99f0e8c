// The DOS text attributes in terminal colours: which colour pairs a terminal
// gets, and how each attribute byte is drawn in them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// How many colours the terminal offers. Eight: the dark colours only, with bold
// for the bright foregrounds; Sixteen: all sixteen foregrounds.
enum class ColourMode : std::uint8_t { None, Eight, Sixteen };

ColourMode ChooseColourMode(int colours, int pairs);

// The curses colour number of a DOS colour 0..15. DOS counts blue as 1 and red
// as 4, curses the other way round; 8..15 are the bright ones.
short CursesColour(int dosColour);

// How the sixteen colours are named to a terminal that shows all of them.
// Palette: as the terminal's own colours 0..15, whatever its theme makes of
// them. Cube: as the entries of its 256-colour cube and grey ramp nearest to
// the VGA palette. Rgb: as the VGA palette's red, green and blue themselves.
enum class ColourNames : std::uint8_t { Palette, Cube, Rgb };

// The environment variable by which the user asks for the terminal's own
// palette (any value but empty or "0").
inline constexpr char kOwnPaletteVariable[] = "VELT_TERMINAL_PALETTE";

// colours: the terminfo entry's number of colours; rgb: the entry says it
// takes direct colours (its RGB or Tc flag); term: its name; colorterm and
// ownPalette: $COLORTERM and $VELT_TERMINAL_PALETTE, null when not set.
ColourNames ChooseColourNames(int colours, bool rgb, const char* term, const char* colorterm,
                              const char* ownPalette);

// The colour of a DOS colour 0..15 on a VGA adapter, as 0xRRGGBB.
std::uint32_t VgaColour(int dosColour);
// The entry of the 256-colour cube (16..231) or grey ramp (232..255) nearest
// to it.
int VgaCubeColour(int dosColour);
// The SGR sequence that sets a DOS colour as the foreground (or the
// background) in the Cube or Rgb naming: "\033[38;5;231m", "\033[48;2;0;0;170m".
std::string VgaColourSgr(ColourNames names, bool background, int dosColour);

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
