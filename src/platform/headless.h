// A machine without a display, for tests, benchmarks and fuzzing: keys from a
// script, a clock that stands still unless stepped, a speaker that records, a
// printer that is a byte buffer, a settable memory gauge.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

// Thrown when the program waits for a key that the script does not have, so a
// test fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

class ScriptedKeyboard : public Keyboard {
  public:
    std::optional<InputEvent> Poll(int timeoutMs) override;
    bool Waiting() override { return !events.empty(); }
    bool MousePresent() const override { return mousePresent; }

    std::deque<InputEvent> events;
    bool mousePresent = true;
    std::size_t polls = 0;  // calls of Poll, idle ones included
};

class RecordingSpeaker : public Speaker {
  public:
    struct Sound {
        std::vector<Tone> tones;
        bool alert;
    };
    void Play(std::span<const Tone> tones, bool alert) override {
        sounds.push_back({std::vector<Tone>(tones.begin(), tones.end()), alert});
    }
    std::vector<Sound> sounds;
};

class SteppedClock : public Clock {
  public:
    DateTime Now() override { return now; }
    int MillisecondsToNextSecond() override { return 1000; }
    DateTime now{1991, 3, 3, 0, 14, 5, 9};  // Sunday March 3, 1991, 2:05:09 p.m.
};

class BufferPrinter : public PrinterPort {
  public:
    bool Ready() override { return ready; }
    int Write(std::string_view bytes) override {
        if (failWrites) return 5;  // EIO
        bytes_.append(bytes);
        return 0;
    }
    int EndRun() override {
        ++runs;
        return 0;
    }
    const std::string& Bytes() const { return bytes_; }
    bool ready = true;
    bool failWrites = false;
    int runs = 0;

  private:
    std::string bytes_;
};

class SettableMemory : public Memory {
  public:
    std::size_t LargestFreeBlock() const override { return free; }
    std::size_t free = 400 * 1024;
};

// A whole headless machine.
struct HeadlessMachine {
    explicit HeadlessMachine(std::string hostStart);

    Machine machine;
    ScriptedKeyboard keyboard;
    RecordingSpeaker speaker;
    SteppedClock clock;
    BufferPrinter printer;
    SettableMemory memory;
};

}  // namespace platform
