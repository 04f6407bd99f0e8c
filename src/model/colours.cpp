/*
 * Holds the shared screen colours, which stay at Colour's default of 7 on 0 until
 * ChooseColourScheme assigns all five together.
 */
#include "model/colours.h"

namespace velt {

Colour DesktopColour;
Colour MessageLineColour;
Colour WindowColour;
Colour ActiveFieldColour;
Colour FieldColour;
bool ColourDisplay = true;

bool MonochromeScheme(int display) {
    return display == 1;
}

void ChooseColourScheme(int display) {
    if (MonochromeScheme(display)) {
        DesktopColour = {15, 0};
        // Dark on light sets this apart without colour: Attribute() gives 0 + 16 * 7 = 112,
        // against 15 for {15, 0}.
        MessageLineColour = {0, 7};
        WindowColour = {15, 0};
        ActiveFieldColour = {0, 7};
        FieldColour = {15, 0};
    } else {
        DesktopColour = {0, 3};
        MessageLineColour = {15, 3};
        WindowColour = {15, 1};
        ActiveFieldColour = {15, 5};
        FieldColour = {15, 1};
    }
}

}  // namespace velt
