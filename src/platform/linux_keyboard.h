// The keyboard and mouse of the terminal, read through the terminal backend's
// ncurses screen.
#pragma once

#include <deque>
#include <vector>

#include "platform/keyboard.h"
#include "platform/linux_keys.h"
#include "platform/linux_terminal.h"

namespace platform {

class LinuxKeyboard : public Keyboard {
  public:
    // Teaches the terminal's ncurses screen the extra key sequences.
    explicit LinuxKeyboard(LinuxTerminal& terminal);

    std::optional<InputEvent> Poll(int timeoutMs) override;
    bool Waiting() override;
    bool MousePresent() const override { return terminal_.HasMouse(); }

  private:
    // Reads everything ncurses has now (waiting only its escape delay inside a
    // key sequence) and decodes it. Returns how many things ncurses gave.
    std::size_t Drain();

    LinuxTerminal& terminal_;
    InputDecoder decoder_;
    std::deque<InputEvent> pending_;
    std::vector<CursesInput> burst_;
    std::vector<InputEvent> decoded_;
};

}  // namespace platform
