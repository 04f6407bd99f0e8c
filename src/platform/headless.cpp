/*
 * Hands out scripted input events and wires the in-memory devices into one machine.
 */
#include "platform/headless.h"

namespace platform {

std::optional<InputEvent> ScriptedKeyboard::Poll(int timeoutMs) {
    ++polls;
    if (events.empty()) {
        // With timeout 0 an empty queue is normal; any other value would wait.
        if (timeoutMs == 0) return std::nullopt;
        throw ScriptExhausted();
    }
    InputEvent e = events.front();
    events.pop_front();
    return e;
}

HeadlessMachine::HeadlessMachine(std::string hostStart) {
    // These pointers refer to sibling members, so a moved object would leave them dangling.
    machine.keyboard = &keyboard;
    machine.speaker = &speaker;
    machine.clock = &clock;
    machine.printer = &printer;
    machine.memory = &memory;
    machine.files = std::make_unique<DosFiles>(std::move(hostStart));
}

}  // namespace platform
