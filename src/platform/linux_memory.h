// The memory gauge: the heap the program was made for, 640 KiB, less what the
// program holds, and never more than the process could really still obtain.
#pragma once

#include <cstddef>

#include "platform/memory.h"

namespace platform {

constexpr std::size_t HeapBudget = 640 * 1024;

// What the operating system would still give the process: free memory and
// swap, and the room left under the address-space and data limits.
std::size_t SystemAvailableBytes();

class LinuxMemory : public Memory {
  public:
    std::size_t LargestFreeBlock() override;
};

}  // namespace platform
