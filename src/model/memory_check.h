// The check that the main loop and every command that may need memory run first.
#pragma once

#include <cstddef>

namespace velt {

constexpr std::size_t RequiredFreeMemory = 12000;

// True when at least 12,000 bytes can be obtained; otherwise shows
// " No Free Memory. Quitting Program. ", waits for a key and returns false.
bool MemoryCheck();

}  // namespace velt
