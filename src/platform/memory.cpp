/*
 * Keeps one running total of the bytes callers report.
 */
#include "platform/memory.h"

namespace platform {
namespace {
std::size_t held = 0;
}

void NoteAllocated(std::size_t bytes) {
    held += bytes;
}

void NoteReleased(std::size_t bytes) {
    // With 30 held, releasing 50 gives 0; unsigned subtraction would wrap.
    held = bytes < held ? held - bytes : 0;
}

std::size_t HeldBytes() {
    return held;
}

}  // namespace platform
