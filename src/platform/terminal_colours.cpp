#include "platform/terminal_colours.h"

#include <curses.h>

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
