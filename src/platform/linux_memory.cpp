/*
 * Answers how large a block the program may still take: the smaller of what is left of its own
 * heap budget and what the system could still give. The system figure starts from free RAM,
 * buffers and swap, and is lowered to the room under the process's address-space and data limits
 * when either is finite. That figure is reused for kSystemAnswerLifeNs, while the budget is worked
 * out afresh on each call.
 */
#include "platform/linux_memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace platform {
namespace {

// The process's address space and data segment in bytes, from /proc/self/statm
// (pages: total, resident, shared, text, library, data).
bool ProcessSizes(std::size_t& addressSpace, std::size_t& data) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return false;
    unsigned long total = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
    const int n = std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &total, &resident, &shared, &text, &lib,
                              &dataPages);
    std::fclose(f);
    if (n != 6) return false;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    addressSpace = total * page;
    data = dataPages * page;
    return true;
}

// With no limit, or when the query fails, the answer is the largest size_t, which drops out of the
// caller's min. Use at or above the cap gives 0, since the unsigned subtraction would wrap: cap
// 100, used 130 is 0.
std::size_t RoomUnder(int resource, std::size_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::size_t>::max();
    }
    const auto cap = static_cast<std::size_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

bool Limited(int resource) {
    rlimit limit{};
    return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

std::size_t SystemAvailableBytes() {
    std::size_t room = std::numeric_limits<std::size_t>::max();
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in blocks of mem_unit bytes; a unit of 0 is taken as plain bytes.
        const std::size_t unit = info.mem_unit ? info.mem_unit : 1;
        room = (static_cast<std::size_t>(info.freeram) + info.bufferram + info.freeswap) * unit;
    }
    // The process's own sizes matter only under a finite limit; reading them
    // costs a file read, and the gauge is asked before every key.
    if (Limited(RLIMIT_AS) || Limited(RLIMIT_DATA)) {
        std::size_t addressSpace = 0, data = 0;
        // If the sizes can't be read, the limits are left out and the system figure stands.
        if (ProcessSizes(addressSpace, data)) {
            room =
                std::min({room, RoomUnder(RLIMIT_AS, addressSpace), RoomUnder(RLIMIT_DATA, data)});
        }
    }
    return room;
}

std::size_t LinuxMemory::LargestFreeBlock() {
    const std::size_t budget = HeapBudget > HeldBytes() ? HeapBudget - HeldBytes() : 0;
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &clock);
    const std::int64_t now = clock.tv_sec * std::int64_t{1'000'000'000} + clock.tv_nsec;
    // The monotonic clock keeps a change of the wall time from stretching or cutting short the
    // answer's life.
    if (!askedAt_ || now - *askedAt_ >= kSystemAnswerLifeNs) {
        systemRoom_ = SystemAvailableBytes();
        askedAt_ = now;
    }
    return std::min(budget, systemRoom_);
}

}  // namespace platform
