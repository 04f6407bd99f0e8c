// Keyboard services: ReadKey with the toolkit's two hooks, and the raw
// keystroke calls.
#pragma once

#include <functional>
#include <optional>

#include "platform/key_source.h"
#include "ui/types.h"

namespace ui {

struct Toolkit;

// Waits for a key or mouse event, calling the toolkit's IdleHook meanwhile;
// maps it to a KeyCode, hands it to the toolkit's KeyPressedHook and returns
// it. Extended keys that have no KeyCode are dropped. The screen is presented
// before every wait.
KeyCode ReadKey(Toolkit& tk);

// The KeyCode of one keystroke or mouse event; nothing for an extended key
// that has none. A character of 128-255 is tagged (CharKey), never taken for
// the extended key or mouse event of the same number.
std::optional<KeyCode> MapInput(const platform::InputEvent& event);

bool KeyWaiting(Toolkit& tk);
// The next keystroke without hooks (waits for one); mouse events are skipped.
platform::KeyStroke ReadRawKey(Toolkit& tk);
void FlushKeyboard(Toolkit& tk);
bool MousePresent(Toolkit& tk);

}  // namespace ui
