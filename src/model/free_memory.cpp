/*
 * Passes when the gauge's largest single free block, not a total, reaches the minimum; exactly
 * 12,000 bytes are enough.
 */
#include "model/free_memory.h"

#include "platform/memory.h"

namespace velt {

bool EnoughFreeMemory(const platform::Memory& gauge) {
    return gauge.LargestFreeBlock() >= RequiredFreeMemory;
}

}  // namespace velt
