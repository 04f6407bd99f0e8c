// The speaker: real tones on the Linux console, the terminal's bell elsewhere.
#pragma once

#include <vector>

#include "platform/speaker.h"

namespace platform {

class LinuxTerminal;

// Opens tones on the terminal at fd when it is a Linux virtual console whose
// tone generator answers (KIOCSOUND); returns fd, or -1.
int ConsoleToneDevice(int fd);

// The tones as the tone generator plays them: neighbours of one frequency
// joined, nothing of no length.
std::vector<Tone> JoinTones(std::span<const Tone> tones);

class LinuxSpeaker : public Speaker {
  public:
    // terminal: rings the bell for alerts when there are no tones; consoleFd:
    // from ConsoleToneDevice, -1 for none.
    LinuxSpeaker(LinuxTerminal* terminal, int consoleFd);
    ~LinuxSpeaker() override;

    // On the console the tones sound and Play returns when they have; elsewhere
    // an alert rings the bell once and any other sound is silent. Neither
    // waits for more than the tones' length.
    void Play(std::span<const Tone> tones, bool alert) override;

    bool HasTones() const { return consoleFd_ >= 0; }

  private:
    LinuxTerminal* terminal_;
    int consoleFd_;
};

// For signal handlers: stops a tone that is sounding.
void SilenceSpeakerFromSignal();

}  // namespace platform
