// The terminal's input as ncurses hands it over (characters, key codes,
// mouse reports, in bursts), through the key tables to the KeyCodes the
// program reads. The input bytes describe the bursts; the KeyCodes must be
// what the keys are, an Escape must join the key after it in the same burst
// and only then, and a burst cut in two anywhere but after an Escape must
// decode as the two halves do.
#include <curses.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_keys.h"
#include "ui/keyboard.h"
#include "values/cp437.h"

namespace {

using platform::CursesInput;
using platform::InputEvent;
namespace key = ui::key;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "key decoding: %s\n", what.c_str());
    std::abort();
}

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The ncurses key codes a terminal's keys come as, the fixed table's own and
// a few that no key of ours is.
const int CursesKeys[] = {
    KEY_ENTER, KEY_BACKSPACE, KEY_F(1),   KEY_F(2),  KEY_F(3),  KEY_F(4),  KEY_F(5),
    KEY_F(6),  KEY_F(7),      KEY_F(8),   KEY_F(9),  KEY_F(10), KEY_F(11), KEY_F(12),
    KEY_UP,    KEY_DOWN,      KEY_LEFT,   KEY_RIGHT, KEY_HOME,  KEY_END,   KEY_PPAGE,
    KEY_NPAGE, KEY_IC,        KEY_DC,     KEY_BTAB,  KEY_A1,    KEY_A3,    KEY_C1,
    KEY_C3,    KEY_FIND,      KEY_SELECT, KEY_B2,    KEY_F(13), KEY_F(0),  KEY_MOUSE,
};

const mmask_t MouseBits[] = {
    REPORT_MOUSE_POSITION,  BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED,
    BUTTON1_DOUBLE_CLICKED, BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON3_PRESSED,
    BUTTON3_RELEASED,       BUTTON3_CLICKED, BUTTON4_PRESSED,  BUTTON4_RELEASED,
    BUTTON5_PRESSED,        BUTTON_SHIFT,    BUTTON_CTRL,      BUTTON_ALT,
};

std::optional<ui::KeyCode> KeyCodeOf(const InputEvent& e) {
    return ui::MapInput(e);
}

ui::KeyCode ScanKeyCode(std::uint8_t scan, const char* what) {
    std::optional<ui::KeyCode> code = KeyCodeOf(InputEvent::Extended(scan));
    if (!code) Fail(std::string(what) + " gives scan " + std::to_string(scan) + ", no KeyCode");
    return *code;
}

// What the keys are, said once more apart from the decoder.
class Model {
  public:
    void AddKey(int code, std::uint8_t scan) {
        for (auto& a : assigned_) {
            if (a.first == code) {
                a.second = scan;
                return;
            }
        }
        assigned_.push_back({code, scan});
    }
    void ResetPointer() { havePointer_ = false; }

    std::vector<ui::KeyCode> Burst(const std::vector<CursesInput>& burst) {
        std::vector<ui::KeyCode> out;
        bool escape = false;
        for (const CursesInput& in : burst) {
            const bool isEscape = in.kind == CursesInput::Kind::Char && in.value == 27;
            if (escape) {
                escape = false;
                if (in.kind == CursesInput::Kind::Char) {
                    const char32_t c = in.value;
                    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
                        out.push_back(ScanKeyCode(platform::LetterScan(c), "Alt with a letter"));
                        continue;
                    }
                    if (c >= U'1' && c <= U'9') {
                        out.push_back(static_cast<ui::KeyCode>(key::F1 + (c - U'1')));
                        continue;
                    }
                    if (c == U'0') {
                        out.push_back(key::F10);
                        continue;
                    }
                    out.push_back(key::Escape);
                } else if (in.kind == CursesInput::Kind::Mouse) {
                    out.push_back(key::Escape);
                }
                // A key that ncurses recognised after an Escape is the key alone.
            }
            if (isEscape) {
                escape = true;
                continue;
            }
            if (std::optional<ui::KeyCode> k = Alone(in)) out.push_back(*k);
        }
        if (escape) out.push_back(key::Escape);
        return out;
    }

  private:
    std::optional<ui::KeyCode> Alone(const CursesInput& in) {
        switch (in.kind) {
            case CursesInput::Kind::Char:
                return Character(in.value);
            case CursesInput::Kind::Key:
                return Key(static_cast<int>(in.value));
            case CursesInput::Kind::Mouse:
                return Mouse(in);
        }
        return std::nullopt;
    }

    static std::optional<ui::KeyCode> Character(char32_t c) {
        if (c == U'\r' || c == U'\n') return key::Enter;
        if (c == 127) return key::Backspace;
        if (c >= 1 && c < 127) return static_cast<ui::KeyCode>(c);
        if (c < 128) return std::nullopt;  // NUL
        // The upper half of the code page only: its lower half would type
        // control keys.
        std::optional<std::uint8_t> b = values::UnicodeToCp437(c);
        if (!b || *b < 128) return key::Foreign;
        return ui::CharKey(*b);
    }

    std::optional<ui::KeyCode> Key(int code) const {
        struct Fixed {
            int code;
            ui::KeyCode key;
        };
        static const Fixed fixed[] = {
            {KEY_ENTER, key::Enter},   {KEY_BACKSPACE, key::Backspace},
            {KEY_UP, key::Up},         {KEY_DOWN, key::Down},
            {KEY_LEFT, key::Left},     {KEY_RIGHT, key::Right},
            {KEY_HOME, key::Home},     {KEY_END, key::End},
            {KEY_PPAGE, key::PgUp},    {KEY_NPAGE, key::PgDn},
            {KEY_IC, key::Ins},        {KEY_DC, key::Del},
            {KEY_BTAB, key::ShiftTab}, {KEY_A1, key::Home},
            {KEY_A3, key::PgUp},       {KEY_C1, key::End},
            {KEY_C3, key::PgDn},       {KEY_FIND, key::Home},
            {KEY_SELECT, key::End},    {KEY_F(11), 139},
            {KEY_F(12), 140},
        };
        if (code >= KEY_F(1) && code <= KEY_F(10)) {
            return static_cast<ui::KeyCode>(key::F1 + (code - KEY_F(1)));
        }
        for (const Fixed& f : fixed) {
            if (f.code == code) return f.key;
        }
        const auto extra = platform::ExtraSequences();
        const int i = code - platform::ExtraKeyCodeBase;
        if (i >= 0 && i < static_cast<int>(extra.size())) {
            return ScanKeyCode(extra[static_cast<std::size_t>(i)].scan, "an extra sequence");
        }
        for (const auto& a : assigned_) {
            if (a.first == code) return KeyCodeOf(InputEvent::Extended(a.second));
        }
        return std::nullopt;
    }

    // The pointer's step along the larger axis of its move since the last
    // report; the buttons in their order of precedence.
    std::optional<ui::KeyCode> Mouse(const CursesInput& in) {
        const mmask_t b = static_cast<mmask_t>(in.buttons);
        std::optional<ui::KeyCode> k;
        if (b & REPORT_MOUSE_POSITION) {
            const int dx = in.x - x_, dy = in.y - y_;
            if (havePointer_ && (dx != 0 || dy != 0)) {
                if (std::abs(dx) >= std::abs(dy)) {
                    k = dx < 0 ? key::MouseLeft : key::MouseRight;
                } else {
                    k = dy < 0 ? key::MouseUp : key::MouseDown;
                }
            }
        } else if (b & (BUTTON3_PRESSED | BUTTON3_CLICKED)) {
            k = key::MouseRightButton;
        } else if (b & (BUTTON1_RELEASED | BUTTON1_CLICKED)) {
            k = key::MouseLeftButton;
        } else if (b & BUTTON4_PRESSED) {
            k = key::MouseUp;
        } else if (b & BUTTON5_PRESSED) {
            k = key::MouseDown;
        }
        havePointer_ = true;
        x_ = in.x;
        y_ = in.y;
        return k;
    }

    std::vector<std::pair<int, std::uint8_t>> assigned_;
    bool havePointer_ = false;
    int x_ = 0, y_ = 0;
};

std::string Show(const std::vector<CursesInput>& burst) {
    std::string s;
    for (const CursesInput& in : burst) {
        switch (in.kind) {
            case CursesInput::Kind::Char:
                s += "char " + std::to_string(in.value);
                break;
            case CursesInput::Kind::Key:
                s += "key " + std::to_string(in.value);
                break;
            case CursesInput::Kind::Mouse:
                s += "mouse " + std::to_string(in.x) + "," + std::to_string(in.y) + " " +
                     std::to_string(in.buttons);
                break;
        }
        s += "; ";
    }
    return s;
}

std::string Show(const std::vector<ui::KeyCode>& keys) {
    std::string s;
    for (ui::KeyCode k : keys) s += std::to_string(k) + " ";
    return s;
}

std::vector<ui::KeyCode> KeyCodes(const std::vector<InputEvent>& events) {
    std::vector<ui::KeyCode> keys;
    for (const InputEvent& e : events) {
        if (std::optional<ui::KeyCode> k = KeyCodeOf(e)) keys.push_back(*k);
    }
    return keys;
}

void CheckBurst(platform::InputDecoder& decoder, Model& model,
                const std::vector<CursesInput>& burst) {
    const platform::InputDecoder before = decoder;
    std::vector<InputEvent> events;
    decoder.Decode(burst, events);
    if (events.size() > burst.size()) {
        Fail("a burst of " + std::to_string(burst.size()) + " gave " +
             std::to_string(events.size()) + " events: " + Show(burst));
    }
    const std::vector<ui::KeyCode> got = KeyCodes(events);
    const std::vector<ui::KeyCode> want = model.Burst(burst);
    if (got != want) {
        Fail("burst " + Show(burst) + "gave KeyCodes " + Show(got) + "instead of " + Show(want));
    }
    // Only an Escape waits for what follows it in the burst.
    for (std::size_t cut = 1; cut < burst.size() && cut <= 16; ++cut) {
        const CursesInput& last = burst[cut - 1];
        if (last.kind == CursesInput::Kind::Char && last.value == 27) continue;
        platform::InputDecoder split = before;
        std::vector<InputEvent> halves;
        split.Decode(std::span(burst).first(cut), halves);
        split.Decode(std::span(burst).subspan(cut), halves);
        if (halves != events) {
            Fail("burst " + Show(burst) + "cut after " + std::to_string(cut) +
                 " items decodes differently");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    platform::InputDecoder decoder;
    Model model;
    std::vector<CursesInput> burst;
    while (!in.Empty()) {
        const std::uint8_t op = in.Next();
        if (op < 0x80) {
            burst.push_back(CursesInput::Char(op));
        } else if (op < 0x90) {
            burst.push_back(CursesInput::Char(values::Cp437ToUnicode(in.Next())));
        } else if (op < 0x98) {
            char32_t c = in.Next();
            c = (c << 8) | in.Next();
            c = (c << 8) | in.Next();
            burst.push_back(CursesInput::Char(c & 0x1FFFFF));
        } else if (op < 0xC0) {
            const std::size_t i = op - 0x98u;
            if (i < std::size(CursesKeys)) {
                burst.push_back(CursesInput::Key(CursesKeys[i]));
            } else if (i < 37) {
                burst.push_back(CursesInput::Key(platform::ExtraKeyCodeBase + in.Next()));
            } else {
                const int high = in.Next();
                burst.push_back(CursesInput::Key(high << 8 | in.Next()));
            }
        } else if (op < 0xE0) {
            const int x = static_cast<std::int8_t>(in.Next());
            const int y = static_cast<std::int8_t>(in.Next());
            const unsigned bits = in.Next() << 8 | in.Next();
            mmask_t mask = 0;
            for (std::size_t b = 0; b < std::size(MouseBits); ++b) {
                if (bits & (1u << b)) mask |= MouseBits[b];
            }
            burst.push_back(CursesInput::Mouse(x, y, mask));
        } else if (op < 0xF0) {
            CheckBurst(decoder, model, burst);
            burst.clear();
        } else if (op < 0xF8) {
            // A key code that ncurses gave an extended name at run time,
            // sometimes one that the fixed or the extra table has already.
            const std::uint8_t which = in.Next();
            const int code =
                which < 0xC0 ? KEY_MAX + 1 + which : platform::ExtraKeyCodeBase + (which - 0xC0);
            const std::uint8_t scan = in.Next();
            decoder.AddKey(code, scan);
            model.AddKey(code, scan);
        } else {
            decoder.ResetPointer();
            model.ResetPointer();
        }
        if (burst.size() >= 64) {
            CheckBurst(decoder, model, burst);
            burst.clear();
        }
    }
    CheckBurst(decoder, model, burst);
    return 0;
}
