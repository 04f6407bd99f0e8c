// The check that the main loop and every command that may need memory run
// first, with the message the user sees when it fails.
#pragma once

#include "model/colours.h"
#include "platform/memory.h"
#include "ui/toolkit.h"

namespace velt {

// True when the gauge says at least 12,000 bytes can be obtained; otherwise
// shows " No Free Memory. Quitting Program. ", waits for a key and returns
// false.
bool MemoryCheck(ui::Toolkit& tk, const Palette& palette, const platform::Memory& gauge);

}  // namespace velt
