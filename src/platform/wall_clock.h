// The clock of the machine: the date with its weekday and the time of day.
#pragma once

namespace platform {

struct DateTime {
    int year = 1991;
    int month = 3;    // 1..12
    int day = 3;      // 1..31
    int weekday = 0;  // 0 = Sunday .. 6 = Saturday
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual DateTime Now() = 0;
    // Milliseconds until the next second begins, for waking the clock display.
    virtual int MillisecondsToNextSecond() = 0;
};

}  // namespace platform
