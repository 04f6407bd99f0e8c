#include "model/free_memory.h"

#include "platform/machine.h"

namespace velt {

bool EnoughFreeMemory() {
    return platform::TheMachine().memory->LargestFreeBlock() >= RequiredFreeMemory;
}

}  // namespace velt
