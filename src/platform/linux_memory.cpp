/*
 * Works out how much memory the program may still claim, as the smaller of a fixed budget less the
 * bytes held and what the system could give. The system figure starts from sysinfo and is lowered
 * by finite process limits, with usage read from /proc. LargestFreeBlock keeps that figure between
 * calls, while the budget side is computed afresh.
 */
#include "platform/linux_memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

// The process's address space and data segment in bytes, from /proc/self/statm
// (pages: total, resident, shared, text, library, data).
bool ProcessSizes(std::size_t& addressSpace, std::size_t& data) {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    unsigned long pages[6] = {};
    char* at = text;
    for (unsigned long& p : pages) {
        char* end = nullptr;
        p = std::strtoul(at, &end, 10);
        // No digits were consumed, so a line with fewer than six numbers fails instead of leaving
        // zeros that would pass for sizes.
        if (end == at) return false;
        at = end;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    addressSpace = pages[0] * page;
    data = pages[5] * page;
    return true;
}

std::size_t Limit(int resource) {
    rlimit limit{};
    // A limit that cannot be read counts as no limit.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return ProcessLimits::None;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t RoomUnder(std::size_t cap, std::size_t used) {
    if (cap == ProcessLimits::None) return cap;
    // The sizes are unsigned: with 100 used under a cap of 80, a bare subtraction would wrap to a
    // huge room.
    return cap > used ? cap - used : 0;
}

std::int64_t CoarseNowNs() {
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &clock);
    return clock.tv_sec * std::int64_t{1'000'000'000} + clock.tv_nsec;
}

}  // namespace

ProcessLimits ProcessLimits::Read() {
    return ProcessLimits{Limit(RLIMIT_AS), Limit(RLIMIT_DATA)};
}

std::size_t SystemAvailableBytes(const ProcessLimits& limits) {
    // If sysinfo fails and no limit is finite, this maximum stands and the caller's budget alone
    // decides.
    std::size_t room = ProcessLimits::None;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        const std::size_t unit = info.mem_unit ? info.mem_unit : 1;
        room = (static_cast<std::size_t>(info.freeram) + info.bufferram + info.freeswap) * unit;
    }
    // The process's own sizes matter only under a finite limit; reading them
    // costs a file read.
    if (limits.Any()) {
        std::size_t addressSpace = 0, data = 0;
        if (ProcessSizes(addressSpace, data)) {
            room = std::min(
                {room, RoomUnder(limits.addressSpace, addressSpace), RoomUnder(limits.data, data)});
        }
    }
    return room;
}

std::size_t LinuxMemory::LargestFreeBlock() const {
    const std::size_t held = Account().HeldBytes();
    const std::size_t budget = HeapBudget > held ? HeapBudget - held : 0;
    const std::int64_t now = CoarseNowNs();
    // The empty check comes first because the next test dereferences askedAt_. Below 16 x 640 KiB,
    // or 10 MiB, the kept answer is not reused.
    if (!askedAt_ || now - *askedAt_ >= kSystemAnswerLifeNs || systemRoom_ < kNearBinding) {
        systemRoom_ = SystemAvailableBytes(limits_);
        askedAt_ = now;
    }
    return std::min(budget, systemRoom_);
}

}  // namespace platform
