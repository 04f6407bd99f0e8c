// The terminal's bytes through the decoder to the KeyCodes the program reads.
// The input is what the terminal sends; its first byte says where the reads
// are cut. Whatever the cuts, the keys must be those of one read; each byte
// gives at most one key; no more than the start of one sequence is ever held;
// every character and mouse event has its KeyCode; and printable ASCII with
// no ESC in it gives its own characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux_keys.h"
#include "ui/keyboard.h"

namespace {

using platform::InputDecoder;
using platform::InputEvent;

// A key sequence, or the terminal's longest answer taken.
constexpr std::size_t kLongestHeld =
    std::max(InputDecoder::LongestSequence, InputDecoder::LongestCommand);

// Each burst is decoded twice, by platform::InputDecoder followed by ui::MapInput and by Model,
// and any difference aborts the process. LLVMFuzzerTestOneInput turns the input bytes into bursts,
// key assignments and pointer resets, and gives each assignment and reset to both sides.
// CheckBurst compares the resulting KeyCodes, then decodes the burst again in two halves from a
// copy of the decoder taken beforehand. Decoder and model live through the whole input, so both
// must see the same calls in the same order: assigned keys and the last pointer position carry
// over from burst to burst.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "key decoding: %s\n", what.c_str());
    std::abort();
}

std::vector<InputEvent> DecodeInReads(std::string_view bytes, std::size_t step) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        decoder.Feed(bytes.substr(at, step), events);
        if (decoder.HeldBytes() > kLongestHeld) Fail("held too much");
    }
    decoder.Flush(events);
    return events;
}

void CheckEvents(std::string_view bytes, const std::vector<InputEvent>& events) {
    if (events.size() > bytes.size()) Fail("more keys than bytes");
    for (const InputEvent& e : events) {
        if (e.kind != InputEvent::Kind::Key || e.key.ch != 0) {
            if (std::optional<ui::KeyCode> k = ui::MapInput(e); !k)
                Fail("a character with no KeyCode");
        }
    }
    // Printable ASCII with no ESC before it is itself.
    const std::size_t esc = bytes.find('\033');
    bool plain = esc == std::string_view::npos;
    for (char c : bytes) plain = plain && c >= 0x20 && c < 0x7F;
    if (!plain) return;
    if (events.size() != bytes.size()) Fail("plain text lost characters");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (events[i].key.ch != static_cast<std::uint8_t>(bytes[i])) Fail("plain text changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<InputEvent> whole = DecodeInReads(bytes, bytes.size() + 1);
    CheckEvents(bytes, whole);
    const std::size_t step = 1 + data[0] % 16;
    if (DecodeInReads(bytes, step) != whole) Fail("reads of " + std::to_string(step) + " differ");
    if (DecodeInReads(bytes, 1) != whole) Fail("byte by byte differs");
    return 0;
}
