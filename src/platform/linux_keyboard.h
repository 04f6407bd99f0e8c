// The keyboard and mouse of the terminal: the bytes that are ready come in
// with one read and go through our own decoder.
#pragma once

#include <chrono>
#include <deque>
#include <vector>

#include "platform/key_source.h"
#include "platform/linux_keys.h"
#include "platform/linux_terminal.h"

namespace platform {

class LinuxKeyboard : public Keyboard {
  public:
    // How long the rest of a key sequence may take after its first bytes
    // before they count as keys of their own (an ESC as the Escape key).
    static constexpr std::chrono::milliseconds EscapeDelay{25};

    // Learns the terminal's key sequences from its terminfo entry.
    explicit LinuxKeyboard(LinuxTerminal& terminal);

    std::optional<InputEvent> Poll(int timeoutMs) override;
    bool Waiting() override;
    bool MousePresent() const override { return terminal_.HasMouse(); }

  private:
    using Clock = std::chrono::steady_clock;

    // One read of everything the terminal has sent, decoded. False when the
    // terminal has hung up.
    bool ReadReady();
    // The held start of a key sequence, once its rest is late.
    void FlushLate();

    LinuxTerminal& terminal_;
    InputDecoder decoder_;
    Clock::time_point heldUntil_{};
    std::deque<InputEvent> pending_;
    std::vector<InputEvent> decoded_;
};

}  // namespace platform
