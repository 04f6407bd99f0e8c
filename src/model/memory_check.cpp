/*
 * Tests the largest single free block, not the sum of free memory; a block of exactly the required
 * size passes.
 */
#include "model/memory_check.h"

#include "model/colours.h"
#include "platform/machine.h"
#include "ui/screen.h"

namespace velt {

bool MemoryCheck() {
    if (platform::TheMachine().memory->LargestFreeBlock() >= RequiredFreeMemory) return true;
    ui::ShowMessage(23, 11, WindowColour.fg, WindowColour.bg, 7,
                    " No Free Memory. Quitting Program. ");
    return false;
}

}  // namespace velt
