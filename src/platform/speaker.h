// The speaker of the machine.
#pragma once

#include <span>

namespace platform {

struct Tone {
    unsigned hz;
    unsigned ms;
    bool operator==(const Tone&) const = default;
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Plays the tones one after another, then silence. An alert is a warning
    // sound (an error beep); a terminal without a speaker rings its bell for
    // alerts only.
    virtual void Play(std::span<const Tone> tones, bool alert) = 0;
};

}  // namespace platform
