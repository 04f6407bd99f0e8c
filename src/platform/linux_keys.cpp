#include "platform/linux_keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <utility>

#include "values/cp437.h"
#include "values/utf8.h"

namespace platform {

// A mouse report as xterm sends it.
struct MouseReport {
    int code = 0;           // the button (0 left, 1 middle, 2 right), +32 a move, +64 the wheel
    int x = 0;              // column, from 0
    int y = 0;              // row, from 0
    bool released = false;  // the SGR form's 'm': that button went up
    bool x10 = false;       // the older form, whose release (button 3) names no button
};

// What the bytes at the front of the input begin: no key sequence, a part of
// one that more bytes may complete, a key (nothing when the program has no
// code for it, as for Shift with an arrow), or a mouse report.
struct KeySequence {
    enum class Kind : std::uint8_t { None, Partial, Key, Mouse };
    Kind kind = Kind::None;
    std::size_t length = 0;
    std::optional<InputEvent> event;
    MouseReport mouse;
    std::optional<TerminalReport> report;  // a key that is the terminal's answer

    static KeySequence Partial() { return {Kind::Partial, 0, std::nullopt, {}, std::nullopt}; }
    static KeySequence Key(std::size_t length, std::optional<InputEvent> event) {
        return {Kind::Key, length, event, {}, std::nullopt};
    }
    static KeySequence Mouse(std::size_t length, const MouseReport& report) {
        return {Kind::Mouse, length, std::nullopt, report, std::nullopt};
    }
    static KeySequence Report(std::size_t length, std::optional<TerminalReport> report) {
        return {Kind::Key, length, std::nullopt, {}, report};
    }
};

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

constexpr InputEvent Ext(std::uint8_t scan) {
    return InputEvent::Extended(scan);
}

// ka1 .. kc3 are the keypad's corners; kfnd and kslt are what xterm's entry
// calls the keys that send ESC [1~ and ESC [4~, which are Home and End on a
// PC keyboard.
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kf1", Ext(ScanF1)},
    {"kf2", Ext(ScanF1 + 1)},
    {"kf3", Ext(ScanF1 + 2)},
    {"kf4", Ext(ScanF1 + 3)},
    {"kf5", Ext(ScanF1 + 4)},
    {"kf6", Ext(ScanF1 + 5)},
    {"kf7", Ext(ScanF1 + 6)},
    {"kf8", Ext(ScanF1 + 7)},
    {"kf9", Ext(ScanF1 + 8)},
    {"kf10", Ext(ScanF1 + 9)},
    {"kf11", Ext(ScanF11)},
    {"kf12", Ext(ScanF12)},
    {"kcuu1", Ext(ScanUp)},
    {"kcud1", Ext(ScanDown)},
    {"kcub1", Ext(ScanLeft)},
    {"kcuf1", Ext(ScanRight)},
    {"khome", Ext(ScanHome)},
    {"kend", Ext(ScanEnd)},
    {"kpp", Ext(ScanPgUp)},
    {"knp", Ext(ScanPgDn)},
    {"kich1", Ext(ScanIns)},
    {"kdch1", Ext(ScanDel)},
    {"kcbt", Ext(ScanShiftTab)},
    {"ka1", Ext(ScanHome)},
    {"ka3", Ext(ScanPgUp)},
    {"kc1", Ext(ScanEnd)},
    {"kc3", Ext(ScanPgDn)},
    {"kfnd", Ext(ScanHome)},
    {"kslt", Ext(ScanEnd)},
    {"kent", InputEvent::Key(13, ScanEnter)},
    {"kbs", InputEvent::Key(8, ScanBackspace)},
};

constexpr char kEsc = '\033';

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

unsigned Byte(char c) {
    return static_cast<unsigned char>(c);
}

KeySequence NoneOrPartial(bool final) {
    return final ? KeySequence{} : KeySequence::Partial();
}

// The key of "CSI n ~" (and of rxvt's "CSI n ^" and "CSI n $"); 0 for none.
std::uint8_t TildeKey(int n) {
    if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(ScanF1 + n - 11);
    if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(ScanF1 + 5 + n - 17);
    switch (n) {
        case 1:
        case 7:
            return ScanHome;
        case 2:
            return ScanIns;
        case 3:
            return ScanDel;
        case 4:
        case 8:
            return ScanEnd;
        case 5:
            return ScanPgUp;
        case 6:
            return ScanPgDn;
        case 23:
            return ScanF11;
        case 24:
            return ScanF12;
        default:
            return 0;
    }
}

// The key of a CSI or SS3 sequence's final letter; 0 for none.
std::uint8_t LetterKey(char final) {
    switch (final) {
        case 'A':
            return ScanUp;
        case 'B':
            return ScanDown;
        case 'C':
            return ScanRight;
        case 'D':
            return ScanLeft;
        case 'H':
            return ScanHome;
        case 'F':
            return ScanEnd;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<std::uint8_t>(ScanF1 + final - 'P');
        default:
            return 0;
    }
}

// A key with the modifiers as xterm numbers them (1, plus 1 for Shift, 2 for
// Alt, 4 for Ctrl): the key itself without any, with Ctrl alone the PC
// keyboard's Ctrl key where the program has one, and otherwise nothing.
std::optional<InputEvent> Modified(std::uint8_t scan, int modifiers) {
    if (scan == 0) return std::nullopt;
    if (modifiers <= 1) return Ext(scan);
    if (modifiers != 5) return std::nullopt;
    struct CtrlKey {
        std::uint8_t plain, ctrl;
    };
    static constexpr CtrlKey kCtrl[] = {
        {ScanLeft, ScanCtrlLeft}, {ScanRight, ScanCtrlRight}, {ScanHome, ScanCtrlHome},
        {ScanEnd, ScanCtrlEnd},   {ScanPgUp, ScanCtrlPgUp},   {ScanPgDn, ScanCtrlPgDn},
    };
    for (const CtrlKey& k : kCtrl) {
        if (k.plain == scan) return Ext(k.ctrl);
    }
    return std::nullopt;
}

bool IsParameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool IsFinal(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// The numbers of a parameter string, separated by ';' (a ':' begins a
// sub-parameter, which is skipped); an empty one is 0. Returns how many.
std::size_t Numbers(std::string_view text, std::array<int, 4>& values) {
    values.fill(0);
    std::size_t count = 0;
    bool sub = false;
    for (char c : text) {
        if (c == ';') {
            ++count;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub && count < values.size()) {
            values[count] = std::min(values[count] * 10 + (c - '0'), 9999);
        }
    }
    return std::min(count + 1, values.size());
}

// xterm's older mouse report: ESC [ M and three bytes, 32 more than the
// button code, the column and the row (those from 1).
KeySequence X10Report(std::string_view in, bool final) {
    if (in.size() < 6) return NoneOrPartial(final);
    MouseReport report;
    report.code = static_cast<int>(Byte(in[3])) - 32;
    report.x = static_cast<int>(Byte(in[4])) - 33;
    report.y = static_cast<int>(Byte(in[5])) - 33;
    report.x10 = true;
    if (report.code < 0 || report.x < 0 || report.y < 0) return KeySequence::Key(6, std::nullopt);
    return KeySequence::Mouse(6, report);
}

// xterm's SGR mouse report, "CSI < code ; column ; row" and M, or m for a
// release.
KeySequence SgrReport(std::string_view parameters, char final, std::size_t length) {
    std::array<int, 4> n{};
    if ((final != 'M' && final != 'm') || Numbers(parameters, n) != 3 || n[1] < 1 || n[2] < 1) {
        return KeySequence::Key(length, std::nullopt);
    }
    MouseReport report;
    report.code = n[0];
    report.x = n[1] - 1;
    report.y = n[2] - 1;
    report.released = final == 'm';
    return KeySequence::Mouse(length, report);
}

// The answers to the questions the terminal is asked: "CSI ? ... c" (DA1)
// and "CSI ? mode ; state $ y" (DECRPM).
std::optional<TerminalReport> PrivateReport(std::string_view parameters,
                                            std::string_view intermediates, char final) {
    if (parameters.empty() || parameters.front() != '?') return std::nullopt;
    if (final == 'c' && intermediates.empty()) return TerminalReport{};
    std::array<int, 4> n{};
    if (final == 'y' && intermediates == "$" && Numbers(parameters.substr(1), n) == 2) {
        return TerminalReport{TerminalReport::Kind::Mode, n[0], n[1]};
    }
    return std::nullopt;
}

// What a complete CSI sequence is, from its parameters, intermediates and
// final byte.
KeySequence CsiKey(std::string_view parameters, std::string_view intermediates, char final,
                   std::size_t length) {
    if (!parameters.empty() && parameters.front() == '<') {
        return SgrReport(parameters.substr(1), final, length);
    }
    // Reports of the terminal's state ("CSI ? ...") and the like.
    if (!intermediates.empty() || (!parameters.empty() && parameters.front() >= '<')) {
        return KeySequence::Report(length, PrivateReport(parameters, intermediates, final));
    }
    std::array<int, 4> n{};
    const std::size_t count = Numbers(parameters, n);
    switch (final) {
        case '~':
            return KeySequence::Key(length, Modified(TildeKey(n[0]), count > 1 ? n[1] : 1));
        case '^':  // rxvt: Ctrl
            return KeySequence::Key(length, Modified(TildeKey(n[0]), 5));
        case '$':  // rxvt: Shift
            return KeySequence::Key(length, Modified(TildeKey(n[0]), 2));
        case 'Z':
            return KeySequence::Key(length, Modified(ScanShiftTab, count > 1 ? n[1] - 1 : 1));
        default:
            break;
    }
    // "CSI 1 ; m A" as xterm sends a modified key, "CSI m A" as older
    // terminals do.
    const int modifiers = count > 1 ? n[1] : std::max(n[0], 1);
    return KeySequence::Key(length, Modified(LetterKey(final), modifiers));
}

// ESC [ and what follows: the Linux console's F1..F5 (ESC [ [ A .. E), a
// mouse report, or parameters, intermediates and a final byte; rxvt ends
// its shifted keys with '$'.
KeySequence CsiSequence(std::string_view in, bool final) {
    if (in.size() < 3) return NoneOrPartial(final);
    if (in[2] == '[') {
        if (in.size() < 4) return NoneOrPartial(final);
        const char key = in[3];
        if (key >= 'A' && key <= 'E') {
            return KeySequence::Key(4, Ext(static_cast<std::uint8_t>(ScanF1 + key - 'A')));
        }
        return IsFinal(key) ? KeySequence::Key(4, std::nullopt) : KeySequence{};
    }
    if (in[2] == 'M') return X10Report(in, final);
    std::size_t end = 2;
    while (end < in.size() && IsParameter(in[end])) ++end;
    const std::size_t parametersEnd = end;
    // rxvt's '$' ends a key; after a private marker it begins DECRPM's "$y".
    const bool marked = parametersEnd > 2 && in[2] >= '<';
    if (end < in.size() && (in[end] != '$' || marked)) {
        while (end < in.size() && IsIntermediate(in[end])) ++end;
    }
    if (end >= InputDecoder::LongestSequence) return {};
    if (end >= in.size()) return NoneOrPartial(final);
    const char last = in[end];
    if (last != '$' && !IsFinal(last)) return {};
    return CsiKey(in.substr(2, parametersEnd - 2), in.substr(parametersEnd, end - parametersEnd),
                  last, end + 1);
}

// ESC ] and a text up to BEL or ESC \: the terminal's answer to an operating
// system command, "ESC ] 4 ; entry ; rgb:..." for a palette entry; no key.
KeySequence OscSequence(std::string_view in, bool final) {
    for (std::size_t i = 2; i < in.size() && i < InputDecoder::LongestCommand; ++i) {
        std::size_t length = 0;
        if (in[i] == '\a') {
            length = i + 1;
        } else if (in[i] == kEsc) {
            if (i + 1 >= in.size()) {
                return in.size() < InputDecoder::LongestCommand ? NoneOrPartial(final)
                                                                : KeySequence{};
            }
            if (in[i + 1] != '\\') return {};
            length = i + 2;
        } else {
            continue;
        }
        std::array<int, 4> n{};
        const std::string_view text = in.substr(2, i - 2);
        if (text.starts_with("4;") && Numbers(text.substr(2, text.find(';', 2) - 2), n) == 1) {
            return KeySequence::Report(length,
                                       TerminalReport{TerminalReport::Kind::Colour, n[0], 0});
        }
        return KeySequence::Report(length, std::nullopt);
    }
    return in.size() < InputDecoder::LongestCommand ? NoneOrPartial(final) : KeySequence{};
}

// ESC O, a modifier of one or two digits that some terminals put in, and the
// final byte: the cursor keys and F1..F4 in the other cursor-key mode, rxvt's
// Ctrl with the arrows (a .. d), and the keypad in application mode.
KeySequence Ss3Sequence(std::string_view in, bool final) {
    std::size_t end = 2;
    int modifiers = 0;
    while (end < in.size() && end < 4 && in[end] >= '0' && in[end] <= '9') {
        modifiers = modifiers * 10 + (in[end] - '0');
        ++end;
    }
    if (end >= in.size()) return NoneOrPartial(final);
    const char last = in[end];
    if (!IsFinal(last)) return {};
    const std::size_t length = end + 1;
    if (last >= 'a' && last <= 'd') {
        return KeySequence::Key(length,
                                Modified(LetterKey(static_cast<char>(last - 'a' + 'A')), 5));
    }
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    InputEvent typed;
    if (last == 'M') return KeySequence::Key(length, InputEvent::Key(13, ScanEnter));
    if (last >= 'j' && last <= 'y' && CharEvent(kKeypad[last - 'j'], typed)) {
        return KeySequence::Key(length, typed);
    }
    if (last == 'X' && CharEvent(U'=', typed)) return KeySequence::Key(length, typed);
    return KeySequence::Key(length, Modified(LetterKey(last), std::max(modifiers, 1)));
}

// One typed character at the front of the input.
struct Character {
    enum class Kind : std::uint8_t { Partial, Valid, Invalid };
    Kind kind = Kind::Invalid;
    std::size_t length = 1;
    char32_t value = 0;
};

Character PartialOrInvalid(bool final) {
    return final ? Character{} : Character{Character::Kind::Partial, 0, 0};
}

// How many bytes a UTF-8 sequence with this first byte has; 0 for a byte
// that begins none.
std::size_t Utf8Length(unsigned lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The start of a sequence that more bytes could complete: with its missing
// bytes as some continuation byte it decodes (0x80, 0x90 and 0xA0 between
// them fit every range that a second byte may need).
bool Utf8Prefix(std::string_view in) {
    const std::size_t length = Utf8Length(Byte(in[0]));
    if (in.size() >= length) return false;
    for (char filler : {'\x80', '\x90', '\xA0'}) {
        std::string whole(in);
        whole.resize(length, filler);
        std::size_t pos = 0;
        char32_t ch = 0;
        if (values::DecodeUtf8(whole, pos, ch)) return true;
    }
    return false;
}

Character Utf8At(std::string_view in, bool final) {
    std::size_t pos = 0;
    char32_t ch = 0;
    if (values::DecodeUtf8(in, pos, ch)) return {Character::Kind::Valid, pos, ch};
    return !final && Utf8Prefix(in) ? Character{Character::Kind::Partial, 0, 0} : Character{};
}

Character LocaleAt(std::string_view in, bool final) {
    if (Byte(in[0]) < 0x80) return {Character::Kind::Valid, 1, Byte(in[0])};
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, in.data(), in.size(), &state);
    if (n == static_cast<std::size_t>(-2)) return PartialOrInvalid(final);
    if (n == static_cast<std::size_t>(-1) || n == 0) return {};
    return {Character::Kind::Valid, n, static_cast<char32_t>(wide)};
}

Character CharacterAt(TypedCharset charset, std::string_view in, bool final) {
    return charset == TypedCharset::Utf8 ? Utf8At(in, final) : LocaleAt(in, final);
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

std::span<const TerminfoKey> TerminfoKeys() {
    return kTerminfoKeys;
}

InputDecoder::InputDecoder(TypedCharset charset) : charset_(charset) {
    for (const ExtraSequence& extra : kExtra) AddSequence(extra.bytes, Ext(extra.scan));
}

void InputDecoder::AddSequence(std::string_view bytes, InputEvent event) {
    if (bytes.size() < 2 || bytes.front() != kEsc || bytes.size() > LongestSequence) return;
    for (Known& k : known_) {
        if (k.bytes == bytes) {
            k.event = event;
            return;
        }
    }
    known_.push_back({std::string(bytes), event});
}

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
    held_.append(bytes);
    Decode(false, out);
}

void InputDecoder::Flush(std::vector<InputEvent>& out) {
    Decode(true, out);
}

void InputDecoder::Decode(bool final, std::vector<InputEvent>& out) {
    const std::string_view in(held_);
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t used = DecodeFront(in.substr(at), final, out);
        if (used == 0) break;
        at += used;
    }
    held_.erase(0, at);
}

std::size_t InputDecoder::DecodeFront(std::string_view in, bool final,
                                      std::vector<InputEvent>& out) {
    if (in.front() == kEsc) {
        const KeySequence sequence = SequenceAt(in, final);
        if (sequence.kind == KeySequence::Kind::Partial) return 0;
        if (sequence.kind == KeySequence::Kind::None) return DecodeAfterEscape(in, final, out);
        Emit(sequence, out);
        return sequence.length;
    }
    const Character c = CharacterAt(charset_, in, final);
    if (c.kind == Character::Kind::Partial) return 0;
    InputEvent event;
    if (c.kind == Character::Kind::Valid && CharEvent(c.value, event)) out.push_back(event);
    return c.length;
}

// An ESC that begins no key sequence: with a letter after it Alt and that
// letter, with a digit 1..9, 0 F1..F10 (for terminals that keep the function
// keys for themselves), with a key sequence that key alone (Alt-Up comes as
// ESC ESC [A from some terminals), and otherwise the Escape key.
std::size_t InputDecoder::DecodeAfterEscape(std::string_view in, bool final,
                                            std::vector<InputEvent>& out) {
    const std::string_view rest = in.substr(1);
    if (rest.empty()) {
        if (!final) return 0;
        out.push_back(Escape());
        return 1;
    }
    if (rest.front() == kEsc) {
        const KeySequence sequence = SequenceAt(rest, final);
        if (sequence.kind == KeySequence::Kind::Partial) return 0;
        if (sequence.kind == KeySequence::Kind::Key) {
            Emit(sequence, out);
            return 1 + sequence.length;
        }
        out.push_back(Escape());
        return 1;
    }
    const Character c = CharacterAt(charset_, rest, final);
    if (c.kind == Character::Kind::Partial) return 0;
    if (c.kind == Character::Kind::Valid) {
        if (const std::uint8_t scan = LetterScan(c.value)) {
            out.push_back(Ext(scan));
            return 1 + c.length;
        }
        if (IsDigit(c.value)) {
            const int n = c.value == U'0' ? 9 : static_cast<int>(c.value - U'1');
            out.push_back(Ext(static_cast<std::uint8_t>(ScanF1 + n)));
            return 1 + c.length;
        }
    }
    out.push_back(Escape());
    return 1;
}

KeySequence InputDecoder::KnownAt(std::string_view in, bool final) const {
    const Known* best = nullptr;
    bool longer = false;
    for (const Known& k : known_) {
        if (in.starts_with(k.bytes)) {
            if (!best || k.bytes.size() > best->bytes.size()) best = &k;
        } else if (k.bytes.size() > in.size() && std::string_view(k.bytes).starts_with(in)) {
            longer = true;
        }
    }
    if (longer && !final) return KeySequence::Partial();
    if (best) return KeySequence::Key(best->bytes.size(), best->event);
    return {};
}

// The terminal's own sequences and ours first, then the forms that xterm
// and the VT terminals build their keys and reports by.
KeySequence InputDecoder::SequenceAt(std::string_view in, bool final) const {
    const KeySequence known = KnownAt(in, final);
    if (known.kind != KeySequence::Kind::None) return known;
    if (in.size() < 2) return NoneOrPartial(final);
    if (in[1] == '[') return CsiSequence(in, final);
    if (in[1] == 'O') return Ss3Sequence(in, final);
    if (in[1] == ']') return OscSequence(in, final);
    return {};
}

std::vector<TerminalReport> InputDecoder::TakeReports() {
    return std::exchange(reports_, {});
}

void InputDecoder::Emit(const KeySequence& sequence, std::vector<InputEvent>& out) {
    if (sequence.report) {
        reports_.push_back(*sequence.report);
    } else if (sequence.kind == KeySequence::Kind::Mouse) {
        DecodeMouse(sequence.mouse, out);
    } else if (sequence.event) {
        out.push_back(*sequence.event);
    }
}

void InputDecoder::DecodeMouse(const MouseReport& report, std::vector<InputEvent>& out) {
    const int button = report.code & 3;
    bool moved = (report.code & 32) != 0;
    if (moved) {
        // A move, with or without a button held.
    } else if (report.code & 64) {
        if (!report.released && button == 0) out.push_back(InputEvent::Mouse(MouseEvent::MovedUp));
        if (!report.released && button == 1) {
            out.push_back(InputEvent::Mouse(MouseEvent::MovedDown));
        }
    } else if (report.x10 && button == 3) {
        // Every button held goes up; with none held, the report only says
        // where the pointer is.
        if (buttonsDown_ & 1) out.push_back(InputEvent::Mouse(MouseEvent::LeftButton));
        moved = buttonsDown_ == 0;
        buttonsDown_ = 0;
    } else if (report.released) {
        // The left button counts once it is let go, the right one when pressed.
        buttonsDown_ = static_cast<std::uint8_t>(buttonsDown_ & ~(1u << button));
        if (button == 0) out.push_back(InputEvent::Mouse(MouseEvent::LeftButton));
    } else {
        buttonsDown_ = static_cast<std::uint8_t>(buttonsDown_ | (1u << button));
        if (button == 2) out.push_back(InputEvent::Mouse(MouseEvent::RightButton));
    }
    if (moved && havePointer_) {
        // The pointer's move since the last report, along its larger axis: a
        // fast move over several cells is one step, as a mouse driver that
        // re-centres the pointer after each read gives it.
        const int dx = report.x - pointerX_, dy = report.y - pointerY_;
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
    havePointer_ = true;
    pointerX_ = report.x;
    pointerY_ = report.y;
}

}  // namespace platform
