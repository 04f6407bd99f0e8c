// The keyboard of the machine: keystrokes as a character and a scan code
// (character 0 for an extended key), mouse events, and characters typed that
// the code page has no cell for.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

enum class MouseEvent : std::uint8_t {
    MovedUp,
    MovedDown,
    MovedLeft,
    MovedRight,
    RightButton,
    LeftButton,
};

struct KeyStroke {
    std::uint8_t ch = 0;    // character code; 0 for an extended key
    std::uint8_t scan = 0;  // scan code (the extended key's identity when ch is 0)
    bool operator==(const KeyStroke&) const = default;
};

struct InputEvent {
    // Foreign: a character was typed that the code page lacks (ø, €, a CJK
    // letter): a character still, to be refused where it is typed.
    enum class Kind : std::uint8_t { Key, Mouse, Foreign } kind = Kind::Key;
    KeyStroke key{};
    MouseEvent mouse = MouseEvent::MovedUp;
    bool operator==(const InputEvent&) const = default;

    static constexpr InputEvent Key(std::uint8_t ch, std::uint8_t scan = 0) {
        return InputEvent{Kind::Key, KeyStroke{ch, scan}, MouseEvent::MovedUp};
    }
    static constexpr InputEvent Extended(std::uint8_t scan) { return Key(0, scan); }
    static constexpr InputEvent Foreign() {
        return InputEvent{Kind::Foreign, KeyStroke{}, MouseEvent::MovedUp};
    }
    static constexpr InputEvent Mouse(MouseEvent m) {
        return InputEvent{Kind::Mouse, KeyStroke{}, m};
    }
};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Waits at most timeoutMs (0: do not wait, negative: wait forever) for the
    // next event. Sleeps in the kernel while it waits.
    virtual std::optional<InputEvent> Poll(int timeoutMs) = 0;
    // True when an event is already waiting; never blocks.
    virtual bool Waiting() = 0;
    virtual bool MousePresent() const = 0;
};

}  // namespace platform
