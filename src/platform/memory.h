// The memory gauge of the machine: how large a block one more allocation could
// still obtain, and the program's own account of what it holds.
#pragma once

#include <cstddef>

namespace platform {

// The program's own account of the memory it holds. The record store notes
// each record it allocates and frees (with the record's size); anything else
// that keeps large blocks for the whole run may note them too. Each machine
// keeps its own, in its gauge.
class MemoryAccount {
  public:
    void NoteAllocated(std::size_t bytes) { held_ += bytes; }
    void NoteReleased(std::size_t bytes) {
        held_ = bytes < held_ ? held_ - bytes : 0;
    }  // never below zero
    std::size_t HeldBytes() const { return held_; }

  private:
    std::size_t held_ = 0;
};

class Memory {
  public:
    virtual ~Memory() = default;
    virtual std::size_t LargestFreeBlock() const = 0;

    // What the program notes it holds; the real gauge counts down from its
    // budget by it.
    MemoryAccount& Account() { return account_; }
    const MemoryAccount& Account() const { return account_; }

  private:
    MemoryAccount account_;
};

}  // namespace platform
