// The memory gauge: the heap the program was made for, 640 KiB, less what the
// program holds, and never more than the process could really still obtain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace platform {

constexpr std::size_t HeapBudget = 640 * 1024;

// What the operating system would still give the process: free memory and
// swap, and the room left under the address-space and data limits.
std::size_t SystemAvailableBytes();

class LinuxMemory : public Memory {
  public:
    std::size_t LargestFreeBlock() override;

  private:
    // The gauge is read for every menu pick that is added and before every
    // key; what the system has to spare is asked again only once the answer
    // is older than this, which no user or limit can outpace. The time is
    // the system's coarse clock, in nanoseconds: exact to a few
    // milliseconds, which is all this needs, and read without a system call.
    static constexpr std::int64_t kSystemAnswerLifeNs = 20'000'000;
    std::size_t systemRoom_ = 0;
    std::optional<std::int64_t> askedAt_;
};

}  // namespace platform
