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
    // How long the terminal's answers to the questions of the start may take.
    static constexpr std::chrono::milliseconds AnswerDelay{200};

    // Learns the terminal's key sequences from its terminfo entry, and asks
    // the terminal what the entry does not tell (LinuxTerminal::Questions).
    explicit LinuxKeyboard(LinuxTerminal& terminal);
    ~LinuxKeyboard() override;
    LinuxKeyboard(const LinuxKeyboard&) = delete;
    LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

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
    // The questions sent; their answers are read while the program goes on
    // with its start, and taken when the terminal needs them.
    void AskTerminal();
    // The answers read until the last of them, or until AnswerDelay has
    // passed since the questions went out, and handed to the terminal.
    void TakeAnswers();
    // Nothing typed acts while the terminal shows the notice of its size.
    void DropWhileTooSmall();

    LinuxTerminal& terminal_;
    InputDecoder decoder_;
    Clock::time_point heldUntil_{};
    std::deque<InputEvent> pending_;
    std::vector<InputEvent> decoded_;
    bool asking_ = false;
    Clock::time_point answersDue_{};
    std::vector<TerminalReport> answers_;  // while asking
};

}  // namespace platform
