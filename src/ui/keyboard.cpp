/*
 * Turns raw keyboard and mouse events from the platform into the single KeyCode numbering. ReadKey
 * is the main path: it presents the screen, polls, maps the event through MapInput and calls the
 * key hook before returning. ReadRawKey skips the mapping and both hooks and returns the stroke
 * itself, passing over events of other kinds.
 */
#include "ui/keyboard.h"

#include "platform/machine.h"
#include "ui/toolkit.h"

namespace ui {

namespace {

platform::Keyboard& Keys(Toolkit& tk) {
    return *tk.machine.keyboard;
}

// Extended keys whose scan codes have a KeyCode of 128 + scan; 128-140 (F11,
// F12 and their shifted forms) take scan + 6 instead, and the rest are dropped.
bool ScanHasKeyCode(int s) {
    return (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
           (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
           (s >= 79 && s <= 127);
}

}  // namespace

std::optional<KeyCode> MapInput(const platform::InputEvent& event) {
    using platform::MouseEvent;
    if (event.kind == platform::InputEvent::Kind::Mouse) {
        switch (event.mouse) {
            case MouseEvent::MovedUp:
                return key::MouseUp;
            case MouseEvent::MovedDown:
                return key::MouseDown;
            case MouseEvent::MovedLeft:
                return key::MouseLeft;
            case MouseEvent::MovedRight:
                return key::MouseRight;
            case MouseEvent::RightButton:
                return key::MouseRightButton;
            case MouseEvent::LeftButton:
                return key::MouseLeftButton;
        }
        return std::nullopt;
    }
    if (event.kind == platform::InputEvent::Kind::Foreign) return key::Foreign;
    // A character is a character whatever its code: é is never Alt-D.
    if (event.key.ch != 0) return CharKey(event.key.ch);
    int s = event.key.scan;
    // Scan 68, F10, becomes 196, the code that finishes a form.
    if (ScanHasKeyCode(s)) return static_cast<KeyCode>(128 + s);
    if (s >= 128 && s <= 140) return static_cast<KeyCode>(s + 6);
    return std::nullopt;
}

KeyCode ReadKey(Toolkit& tk) {
    platform::Machine& m = tk.machine;
    for (;;) {
        // The idle hook comes before the presenting, so anything it draws appears in the same
        // round.
        if (tk.IdleHook) tk.IdleHook();
        platform::PresentScreen(m);
        // The poll is given the time to the next second of the clock, or 1000 ms without a clock,
        // so the idle hook keeps running while no key comes. A wait of zero or less is raised to
        // 1.
        int wait = m.clock ? m.clock->MillisecondsToNextSecond() : 1000;
        std::optional<platform::InputEvent> event = Keys(tk).Poll(wait > 0 ? wait : 1);
        if (!event) continue;
        std::optional<KeyCode> code = MapInput(*event);
        // An event without a KeyCode starts another round, so callers and the key hook never see
        // it.
        if (!code) continue;
        KeyCode key = *code;
        if (tk.KeyPressedHook) tk.KeyPressedHook(key);
        return key;
    }
}

bool KeyWaiting(Toolkit& tk) {
    return Keys(tk).Waiting();
}

platform::KeyStroke ReadRawKey(Toolkit& tk) {
    platform::PresentScreen(tk.machine);
    for (;;) {
        std::optional<platform::InputEvent> event = Keys(tk).Poll(-1);
        if (event && event->kind == platform::InputEvent::Kind::Key) return event->key;
    }
}

void FlushKeyboard(Toolkit& tk) {
    while (Keys(tk).Waiting()) Keys(tk).Poll(0);
}

bool MousePresent(Toolkit& tk) {
    return Keys(tk).MousePresent();
}

}  // namespace ui
