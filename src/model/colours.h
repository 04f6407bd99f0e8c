// The colour scheme, chosen once at start-up from the Display setting.
#pragma once

#include <cstdint>

namespace velt {

struct Colour {
    int fg = 7;
    int bg = 0;
    std::uint8_t Attribute() const { return static_cast<std::uint8_t>(fg + 16 * bg); }
};

// The colours a session draws in, chosen at its start from the Display
// setting and the video mode; the screens and commands read them.
struct Palette {
    Colour DesktopColour;      // background of rows 2-24 of the main screen
    Colour MessageLineColour;  // status and title lines, list header, clock, form messages
    Colour WindowColour;       // framed windows, record area, key bar
    Colour ActiveFieldColour;  // the form field with the cursor, the current record line
    Colour FieldColour;        // other form fields and record lines
    // On unless the video mode has no colour; only chooses the main screen's
    // background character. The scheme itself follows the Display setting.
    bool ColourDisplay = true;
};

// Display 1 selects the monochrome scheme, any other value the colour scheme.
void ChooseColourScheme(Palette& palette, int display);
bool MonochromeScheme(int display);

}  // namespace velt
