// The system clock, in local time.
#pragma once

#include "platform/wall_clock.h"

namespace platform {

class LinuxClock : public Clock {
  public:
    DateTime Now() override;
    int MillisecondsToNextSecond() override;
};

}  // namespace platform
