/*
 * Fills a session's palette with one of two fixed sets of colours, picked by the Display setting
 * alone.
 */
#include "model/colours.h"

namespace velt {

bool MonochromeScheme(int display) {
    return display == 1;
}

void ChooseColourScheme(Palette& palette, int display) {
    if (MonochromeScheme(display)) {
        palette.DesktopColour = {15, 0};
        palette.MessageLineColour = {0, 7};
        palette.WindowColour = {15, 0};
        palette.ActiveFieldColour = {0, 7};
        palette.FieldColour = {15, 0};
    } else {
        // Pairs are foreground, then background: {15, 3} gives the attribute 15 + 16 * 3 = 63.
        palette.DesktopColour = {0, 3};
        palette.MessageLineColour = {15, 3};
        palette.WindowColour = {15, 1};
        palette.ActiveFieldColour = {15, 5};
        palette.FieldColour = {15, 1};
    }
}

}  // namespace velt
