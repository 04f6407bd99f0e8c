/*
 * Asks the gauge first and draws only on failure; the quitting its message announces is left to
 * the caller, who gets false.
 */
#include "screens/memory_check.h"

#include "model/colours.h"
#include "model/free_memory.h"
#include "ui/screen.h"

namespace velt {

bool MemoryCheck(ui::Toolkit& tk, const Palette& palette, const platform::Memory& gauge) {
    if (EnoughFreeMemory(gauge)) return true;
    ui::ShowMessage(tk, 23, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7,
                    " No Free Memory. Quitting Program. ");
    return false;
}

}  // namespace velt
