// The pauses between two looks at what a test waits for: short at first,
// since most answers come within a few milliseconds, then growing to 20 ms,
// so that a long wait does not keep a CPU busy with looks.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support {

class PollInterval {
  public:
    void Wait() {
        std::this_thread::sleep_for(std::chrono::milliseconds(next_));
        next_ = std::min(next_ * 2, 20);
    }

  private:
    int next_ = 1;
};

}  // namespace testing_support
