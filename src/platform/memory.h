// The memory gauge of the machine: how large a block one more allocation could
// still obtain.
#pragma once

#include <cstddef>

namespace platform {

class Memory {
public:
    virtual ~Memory() = default;
    virtual std::size_t LargestFreeBlock() = 0;
};

}  // namespace platform
