// The memory gauge: the heap the program was made for, 640 KiB, less what the
// program holds, and never more than the process could really still obtain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/memory.h"

namespace platform {

constexpr std::size_t HeapBudget = 640 * 1024;

// The process's limits on its address space and its data, in bytes; the
// largest size_t for none.
struct ProcessLimits {
    static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::size_t addressSpace = None;
    std::size_t data = None;

    static ProcessLimits Read();
    bool Any() const { return addressSpace != None || data != None; }
};

// What the operating system would still give the process: free memory and
// swap, and the room left under the address-space and data limits.
std::size_t SystemAvailableBytes(const ProcessLimits& limits = ProcessLimits::Read());

class LinuxMemory : public Memory {
  public:
    // Reads the process's limits, once: nothing but the process itself
    // changes them.
    LinuxMemory() : limits_(ProcessLimits::Read()) {}

    std::size_t LargestFreeBlock() const override;

  private:
    // The gauge is read for every menu pick that is added and before every
    // key. What the system has to spare is asked again once the answer is a
    // second old, and at every reading while it is near enough to the budget
    // to bind. The time is the system's coarse clock, in nanoseconds: exact
    // to a few milliseconds, which is all this needs, and read without a
    // system call.
    static constexpr std::int64_t kSystemAnswerLifeNs = 1'000'000'000;
    static constexpr std::size_t kNearBinding = 16 * HeapBudget;
    // Reading the gauge changes nothing the caller sees: the last answer is
    // only kept for the next reading.
    ProcessLimits limits_;
    mutable std::size_t systemRoom_ = 0;
    mutable std::optional<std::int64_t> askedAt_;
};

}  // namespace platform
