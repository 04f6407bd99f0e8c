#include "screens/memory_check.h"

#include "model/colours.h"
#include "model/free_memory.h"
#include "ui/screen.h"

namespace velt {

bool MemoryCheck() {
    if (EnoughFreeMemory()) return true;
    ui::ShowMessage(23, 11, WindowColour.fg, WindowColour.bg, 7,
                    " No Free Memory. Quitting Program. ");
    return false;
}

}  // namespace velt
