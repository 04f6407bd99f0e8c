#include "platform/linux_keys.h"

#include <curses.h>

#include <array>
#include <cstdlib>

#include "values/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t ScanF1 = 59, ScanF11 = 133, ScanF12 = 134;
constexpr std::uint8_t ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanLeft = 75, ScanRight = 77,
                       ScanEnd = 79, ScanDown = 80, ScanPgDn = 81, ScanIns = 82, ScanDel = 83;
constexpr std::uint8_t ScanShiftTab = 15, ScanCtrlLeft = 115, ScanCtrlRight = 116,
                       ScanCtrlEnd = 117, ScanCtrlPgDn = 118, ScanCtrlHome = 119,
                       ScanCtrlPgUp = 132;
constexpr std::uint8_t ScanEscape = 1, ScanBackspace = 14, ScanTab = 15, ScanEnter = 28,
                       ScanSpace = 57;

// The scan codes of the letter keys, a to z, on the PC keyboard.
constexpr std::array<std::uint8_t, 26> kLetterScans = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
};

constexpr ExtraSequence kExtra[] = {
    // Cursor keys in both cursor-key modes: terminfo names only the mode that
    // the keypad-transmit string selects, and tmux or a terminal that ignores
    // that string sends the other.
    {"\033[A", ScanUp},
    {"\033[B", ScanDown},
    {"\033[C", ScanRight},
    {"\033[D", ScanLeft},
    {"\033OA", ScanUp},
    {"\033OB", ScanDown},
    {"\033OC", ScanRight},
    {"\033OD", ScanLeft},
    {"\033[H", ScanHome},
    {"\033OH", ScanHome},
    {"\033[1~", ScanHome},
    {"\033[7~", ScanHome},
    {"\033[F", ScanEnd},
    {"\033OF", ScanEnd},
    {"\033[4~", ScanEnd},
    {"\033[8~", ScanEnd},
    {"\033[2~", ScanIns},
    {"\033[3~", ScanDel},
    {"\033[5~", ScanPgUp},
    {"\033[6~", ScanPgDn},
    // F1..F5 as xterm, old xterm and rxvt, and the Linux console send them.
    {"\033OP", ScanF1},
    {"\033OQ", ScanF1 + 1},
    {"\033OR", ScanF1 + 2},
    {"\033OS", ScanF1 + 3},
    {"\033[11~", ScanF1},
    {"\033[12~", ScanF1 + 1},
    {"\033[13~", ScanF1 + 2},
    {"\033[14~", ScanF1 + 3},
    {"\033[15~", ScanF1 + 4},
    {"\033[[A", ScanF1},
    {"\033[[B", ScanF1 + 1},
    {"\033[[C", ScanF1 + 2},
    {"\033[[D", ScanF1 + 3},
    {"\033[[E", ScanF1 + 4},
    {"\033[17~", ScanF1 + 5},
    {"\033[18~", ScanF1 + 6},
    {"\033[19~", ScanF1 + 7},
    {"\033[20~", ScanF1 + 8},
    {"\033[21~", ScanF1 + 9},
    {"\033[23~", ScanF11},
    {"\033[24~", ScanF12},
    {"\033[Z", ScanShiftTab},
    // Ctrl with the arrows and the page keys: xterm and tmux, old screen and
    // PuTTY, rxvt.
    {"\033[1;5D", ScanCtrlLeft},
    {"\033[1;5C", ScanCtrlRight},
    {"\033O5D", ScanCtrlLeft},
    {"\033O5C", ScanCtrlRight},
    {"\033[5D", ScanCtrlLeft},
    {"\033[5C", ScanCtrlRight},
    {"\033Od", ScanCtrlLeft},
    {"\033Oc", ScanCtrlRight},
    {"\033[1;5H", ScanCtrlHome},
    {"\033[1;5F", ScanCtrlEnd},
    {"\033[5;5~", ScanCtrlPgUp},
    {"\033[6;5~", ScanCtrlPgDn},
};

constexpr ExtendedKeyName kExtendedNames[] = {
    {"kLFT5", ScanCtrlLeft}, {"kRIT5", ScanCtrlRight}, {"kHOM5", ScanCtrlHome},
    {"kEND5", ScanCtrlEnd},  {"kPRV5", ScanCtrlPgUp},  {"kNXT5", ScanCtrlPgDn},
};

struct FixedKey {
    int code;
    std::uint8_t scan;
};

// ncurses' own key codes. KEY_FIND and KEY_SELECT are what xterm's terminfo
// calls the keys that send ESC [1~ and ESC [4~, which are Home and End on a PC
// keyboard; KEY_A1 .. KEY_C3 are the keypad's corners.
const FixedKey kFixed[] = {
    {KEY_UP, ScanUp},      {KEY_DOWN, ScanDown}, {KEY_LEFT, ScanLeft},     {KEY_RIGHT, ScanRight},
    {KEY_HOME, ScanHome},  {KEY_END, ScanEnd},   {KEY_PPAGE, ScanPgUp},    {KEY_NPAGE, ScanPgDn},
    {KEY_IC, ScanIns},     {KEY_DC, ScanDel},    {KEY_BTAB, ScanShiftTab}, {KEY_A1, ScanHome},
    {KEY_A3, ScanPgUp},    {KEY_C1, ScanEnd},    {KEY_C3, ScanPgDn},       {KEY_FIND, ScanHome},
    {KEY_SELECT, ScanEnd}, {KEY_F(11), ScanF11}, {KEY_F(12), ScanF12},
};

InputEvent Escape() {
    return InputEvent::Key(27, ScanEscape);
}

std::uint8_t DigitScan(char32_t c) {
    return c == U'0' ? 11 : static_cast<std::uint8_t>(c - U'1' + 2);
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// An ordinary character typed at the terminal, as the keystroke the PC keyboard
// gives for it.
bool CharEvent(char32_t c, InputEvent& event) {
    if (c == U'\r' || c == U'\n') {
        event = InputEvent::Key(13, ScanEnter);
    } else if (c == 8 || c == 127) {
        event = InputEvent::Key(8, ScanBackspace);
    } else if (c == U'\t') {
        event = InputEvent::Key(9, ScanTab);
    } else if (c == 27) {
        event = Escape();
    } else if (c >= 1 && c <= 26) {
        event = InputEvent::Key(static_cast<std::uint8_t>(c), LetterScan(U'a' + c - 1));
    } else if (c >= 28 && c <= 31) {
        event = InputEvent::Key(static_cast<std::uint8_t>(c));
    } else if (c == U' ') {
        event = InputEvent::Key(32, ScanSpace);
    } else if (c > U' ' && c < 127) {
        std::uint8_t scan = IsDigit(c) ? DigitScan(c) : LetterScan(c);
        event = InputEvent::Key(static_cast<std::uint8_t>(c), scan);
    } else if (c >= 128) {
        // Only the upper half: a typed glyph of the lower half (the note, the
        // arrows) would arrive as a control key such as Enter or Escape. Any
        // other character is still a character, one that nothing takes.
        auto code = values::UnicodeToCp437(c);
        event = code && *code >= 128 ? InputEvent::Key(*code) : InputEvent::Foreign();
    } else {
        return false;  // NUL
    }
    return true;
}

}  // namespace

std::uint8_t LetterScan(char32_t letter) {
    if (letter >= U'a' && letter <= U'z') return kLetterScans[letter - U'a'];
    if (letter >= U'A' && letter <= U'Z') return kLetterScans[letter - U'A'];
    return 0;
}

std::span<const ExtraSequence> ExtraSequences() {
    return kExtra;
}

std::span<const ExtendedKeyName> ExtendedKeyNames() {
    return kExtendedNames;
}

void InputDecoder::AddKey(int cursesKey, std::uint8_t scan) {
    for (Assigned& a : assigned_) {
        if (a.code == cursesKey) {
            a.scan = scan;
            return;
        }
    }
    assigned_.push_back({cursesKey, scan});
}

bool InputDecoder::FunctionKey(int code, InputEvent& event) const {
    if (code == KEY_ENTER) {
        event = InputEvent::Key(13, ScanEnter);
        return true;
    }
    if (code == KEY_BACKSPACE) {
        event = InputEvent::Key(8, ScanBackspace);
        return true;
    }
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        event = InputEvent::Extended(static_cast<std::uint8_t>(ScanF1 + code - KEY_F(1)));
        return true;
    }
    for (const FixedKey& k : kFixed) {
        if (k.code == code) {
            event = InputEvent::Extended(k.scan);
            return true;
        }
    }
    const int extra = code - ExtraKeyCodeBase;
    if (extra >= 0 && extra < static_cast<int>(std::size(kExtra))) {
        event = InputEvent::Extended(kExtra[extra].scan);
        return true;
    }
    for (const Assigned& a : assigned_) {
        if (a.code == code) {
            event = InputEvent::Extended(a.scan);
            return true;
        }
    }
    return false;
}

void InputDecoder::DecodeMouse(const CursesInput& in, std::vector<InputEvent>& out) {
    const auto b = static_cast<mmask_t>(in.buttons);
    if (b & REPORT_MOUSE_POSITION) {
        // The pointer's move since the last report, along its larger axis: a
        // fast move over several cells is one step, as a mouse driver that
        // re-centres the pointer after each read gives it.
        if (havePointer_) {
            const int dx = in.x - pointerX_, dy = in.y - pointerY_;
            if (dx != 0 || dy != 0) {
                MouseEvent m;
                if (std::abs(dx) >= std::abs(dy)) {
                    m = dx < 0 ? MouseEvent::MovedLeft : MouseEvent::MovedRight;
                } else {
                    m = dy < 0 ? MouseEvent::MovedUp : MouseEvent::MovedDown;
                }
                out.push_back(InputEvent::Mouse(m));
            }
        }
    } else if (b & (BUTTON3_PRESSED | BUTTON3_CLICKED)) {
        out.push_back(InputEvent::Mouse(MouseEvent::RightButton));
    } else if (b & (BUTTON1_RELEASED | BUTTON1_CLICKED)) {
        // The left button counts once it is let go.
        out.push_back(InputEvent::Mouse(MouseEvent::LeftButton));
    } else if (b & BUTTON4_PRESSED) {
        out.push_back(InputEvent::Mouse(MouseEvent::MovedUp));  // wheel
    } else if (b & BUTTON5_PRESSED) {
        out.push_back(InputEvent::Mouse(MouseEvent::MovedDown));
    }
    havePointer_ = true;
    pointerX_ = in.x;
    pointerY_ = in.y;
}

void InputDecoder::DecodeOne(const CursesInput& in, std::vector<InputEvent>& out) {
    InputEvent event;
    switch (in.kind) {
        case CursesInput::Kind::Char:
            if (CharEvent(in.value, event)) out.push_back(event);
            break;
        case CursesInput::Kind::Key:
            if (FunctionKey(static_cast<int>(in.value), event)) out.push_back(event);
            break;
        case CursesInput::Kind::Mouse:
            DecodeMouse(in, out);
            break;
    }
}

void InputDecoder::Decode(std::span<const CursesInput> burst, std::vector<InputEvent>& out) {
    bool escape = false;
    for (const CursesInput& in : burst) {
        if (escape) {
            escape = false;
            if (in.kind == CursesInput::Kind::Char) {
                const char32_t c = in.value;
                if (std::uint8_t scan = LetterScan(c)) {
                    out.push_back(InputEvent::Extended(scan));
                    continue;
                }
                if (IsDigit(c)) {
                    const int n = c == U'0' ? 9 : static_cast<int>(c - U'1');
                    out.push_back(InputEvent::Extended(static_cast<std::uint8_t>(ScanF1 + n)));
                    continue;
                }
                out.push_back(Escape());
            } else if (in.kind == CursesInput::Kind::Mouse) {
                out.push_back(Escape());
            }
            // Alt with a key that ncurses recognised (Alt-Up sends ESC ESC [A
            // in some terminals): the key alone, without an Escape before it.
        }
        if (in.kind == CursesInput::Kind::Char && in.value == 27) {
            escape = true;
            continue;
        }
        DecodeOne(in, out);
    }
    if (escape) out.push_back(Escape());
}

}  // namespace platform
