// The memory gauge of the machine: how large a block one more allocation could
// still obtain.
#pragma once

#include <cstddef>

namespace platform {

// The program's own account of the memory it holds. The record store notes
// each record it allocates and frees (with the record's size); anything else
// that keeps large blocks for the whole run may note them too.
void NoteAllocated(std::size_t bytes);
void NoteReleased(std::size_t bytes);  // never below zero
std::size_t HeldBytes();

class Memory {
  public:
    virtual ~Memory() = default;
    virtual std::size_t LargestFreeBlock() const = 0;
};

}  // namespace platform
