// Keyboard services: ReadKey with its two hooks, and the raw keystroke calls.
#pragma once

#include <functional>
#include <optional>

#include "platform/key_source.h"
#include "ui/types.h"

namespace ui {

// Called while ReadKey waits; the program shows its clock here.
extern std::function<void()> IdleHook;
// Called with every key ReadKey returns, before it returns it; may act on the
// key or change it. The program shows its help page here.
extern std::function<void(KeyCode&)> KeyPressedHook;

// Waits for a key or mouse event, calling IdleHook meanwhile; maps it to a
// KeyCode, hands it to KeyPressedHook and returns it. Extended keys that have
// no KeyCode are dropped. The screen is presented before every wait.
KeyCode ReadKey();

// The KeyCode of one keystroke or mouse event; nothing for an extended key
// that has none. A character of 128-255 is tagged (CharKey), never taken for
// the extended key or mouse event of the same number.
std::optional<KeyCode> MapInput(const platform::InputEvent& event);

bool KeyWaiting();
// The next keystroke without hooks (waits for one); mouse events are skipped.
platform::KeyStroke ReadRawKey();
void FlushKeyboard();
bool MousePresent();

}  // namespace ui
