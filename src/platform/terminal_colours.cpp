#include "platform/terminal_colours.h"

#include <curses.h>

#include <cstring>

namespace platform {

ColourMode ChooseColourMode(int colours, int pairs) {
    if (colours >= 16 && pairs > PairCount(ColourMode::Sixteen)) return ColourMode::Sixteen;
    if (colours >= 8 && pairs > PairCount(ColourMode::Eight)) return ColourMode::Eight;
    return ColourMode::None;
}

short CursesColour(int dosColour) {
    static constexpr short kDark[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(kDark[dosColour & 7] + (dosColour & 8));
}

namespace {

// The palette of the VGA adapter's text modes, in DOS order: the dark colours
// at two thirds of full intensity (brown with its green halved), the bright
// ones with a third added.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The same colours as the nearest entries of a 256-colour terminal's colour
// cube (16 + 36 r + 6 g + b, each of r, g, b a level of 0, 95, 135, 175, 215,
// 255) and grey ramp (232 + i, grey 8 + 10 i): nearest both by the squared
// distance in RGB and in CIELAB, which agree for all sixteen. Colours 0..15
// are left out: they are the terminal's own palette, the very colours that
// are not the VGA's. What the entries show:
//   dark:   16 000000  19 0000AF  34 00AF00  37 00AFAF
//          124 AF0000 127 AF00AF 130 AF5F00 248 A8A8A8 (the ramp, not AFAFAF)
//   bright: 240 585858  63 5F5FFF  83 5FFF5F  87 5FFFFF
//          203 FF5F5F 207 FF5FFF 227 FFFF5F 231 FFFFFF
constexpr std::uint8_t kVgaCube[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};

bool SetAndNotZero(const char* value) {
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void AppendNumber(std::string& out, unsigned n) {
    if (n >= 10) AppendNumber(out, n / 10);
    out += static_cast<char>('0' + n % 10);
}

}  // namespace

ColourNames ChooseColourNames(int colours, bool rgb, const char* term, const char* colorterm,
                              const char* ownPalette) {
    if (SetAndNotZero(ownPalette) || colours < 256) return ColourNames::Palette;
    if (rgb) return ColourNames::Rgb;
    // Terminals that take direct colours say so in $COLORTERM, which a
    // program started inside GNU screen inherits although screen does not
    // take them: there the cube it does take.
    const bool screen = term != nullptr && std::strncmp(term, "screen", 6) == 0;
    if (colorterm != nullptr && !screen &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return ColourNames::Rgb;
    }
    return ColourNames::Cube;
}

std::uint32_t VgaColour(int dosColour) {
    return kVga[dosColour & 15];
}

int VgaCubeColour(int dosColour) {
    return kVgaCube[dosColour & 15];
}

std::string VgaColourSgr(ColourNames names, bool background, int dosColour) {
    std::string out = background ? "\033[48;" : "\033[38;";
    if (names == ColourNames::Rgb) {
        const std::uint32_t rgb = VgaColour(dosColour);
        out += "2;";
        AppendNumber(out, rgb >> 16);
        out += ';';
        AppendNumber(out, (rgb >> 8) & 0xFF);
        out += ';';
        AppendNumber(out, rgb & 0xFF);
    } else {
        out += "5;";
        AppendNumber(out, static_cast<unsigned>(VgaCubeColour(dosColour)));
    }
    out += 'm';
    return out;
}

// Eight colours: 8 x 8 combinations, but a terminal such as tmux's "screen" or
// the Linux console has 64 pairs of which pair 0 is the terminal's own default
// and cannot be set. Dark on the same dark colour is drawn as a blank in another
// pair of that background, so only the bright-on-dark combinations need the
// same-colour pairs; light magenta on magenta, the rarest, gives up its pair.
namespace {
constexpr int kDroppedEightIndex = 5 * 8 + 5;

short EightPair(int fg, int bg) {
    const int index = bg * 8 + fg;
    return static_cast<short>(index < kDroppedEightIndex ? index + 1 : index);
}
}  // namespace

int PairCount(ColourMode mode) {
    switch (mode) {
        case ColourMode::Sixteen:
            return 16 * 8;
        case ColourMode::Eight:
            return 8 * 8 - 1;
        case ColourMode::None:
            break;
    }
    return 0;
}

PairColours ColoursOfPair(ColourMode mode, short pair) {
    if (mode == ColourMode::Sixteen) {
        const int index = pair - 1;
        return {CursesColour(index % 16), CursesColour(index / 16)};
    }
    const int index = pair <= kDroppedEightIndex ? pair - 1 : pair;
    return {CursesColour(index % 8), CursesColour(index / 8)};
}

CellStyle StyleOf(std::uint8_t attr, ColourMode mode, bool monochrome) {
    CellStyle style;
    int fg = attr & 15;
    int bg = (attr >> 4) & 7;
    if (monochrome || mode == ColourMode::None) {
        const int dark = fg & 7;
        if (monochrome) {
            // A monochrome adapter: black on light grey is reverse video, black
            // on black or any colour on itself shows nothing, blue is
            // underlined, everything else is normal or intense on black.
            if (dark == 0 && bg == 7) {
                fg = 0;
                style.reverse = true;
            } else if (dark == bg || dark == 0) {
                fg = 7;
                bg = 0;
                style.blank = true;
            } else {
                style.underline = dark == 1;
                fg = 7 | (fg & 8);
                bg = 0;
            }
        } else {
            style.reverse = bg != 0;
            style.blank = fg < 8 && dark == bg;
        }
        if (mode == ColourMode::None) {
            style.bold = fg >= 8 && !style.blank;
            return style;
        }
        style.reverse = false;
    }
    if (fg < 8 && fg == bg) {
        style.blank = true;
        fg = bg == 7 ? 0 : 7;
    }
    if (mode == ColourMode::Sixteen) {
        style.pair = static_cast<short>(1 + bg * 16 + fg);
        return style;
    }
    style.bold = fg >= 8;
    fg &= 7;
    if (fg == 5 && bg == 5) fg = 7;
    style.pair = EightPair(fg, bg);
    return style;
}

}  // namespace platform
