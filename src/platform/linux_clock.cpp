#include "platform/linux_clock.h"

#include <time.h>

namespace platform {

DateTime LinuxClock::Now() {
    // time() reads the kernel's coarse clock, which may still show the old
    // second when the program wakes just after the turn of the next one.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const time_t now = precise.tv_sec;
    tm local{};
    localtime_r(&now, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

int LinuxClock::MillisecondsToNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int ms = 1000 - static_cast<int>(now.tv_nsec / 1000000L);
    return ms > 0 ? ms : 1;
}

}  // namespace platform
