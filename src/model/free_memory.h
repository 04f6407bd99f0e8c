// How much memory the program wants free before it goes on: the main loop
// and every command that may need memory ask first.
#pragma once

#include <cstddef>

#include "platform/memory.h"

namespace velt {

constexpr std::size_t RequiredFreeMemory = 12000;

// True when the gauge says at least RequiredFreeMemory bytes can be obtained.
bool EnoughFreeMemory(const platform::Memory& gauge);

}  // namespace velt
