// The key tables, first on their own, then behind a real ncurses screen that
// reads the byte sequences of xterm, tmux and the Linux console from a
// pseudo-terminal.
#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux_keyboard.h"
#include "platform/linux_keys.h"
#include "platform/linux_terminal.h"
#include "platform/pty_harness.h"
#include "values/cp437.h"
#include "values/utf8.h"

namespace platform {
namespace {

using Events = std::vector<InputEvent>;

InputEvent Ext(std::uint8_t scan) {
    return InputEvent::Extended(scan);
}
InputEvent Ch(std::uint8_t ch, std::uint8_t scan = 0) {
    return InputEvent::Key(ch, scan);
}
InputEvent Mouse(MouseEvent m) {
    return InputEvent::Mouse(m);
}
const InputEvent Foreign = InputEvent::Foreign();

std::string Show(const Events& events) {
    std::string s;
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::Mouse) {
            s += "mouse" + std::to_string(static_cast<int>(e.mouse)) + " ";
        } else if (e.kind == InputEvent::Kind::Foreign) {
            s += "foreign ";
        } else {
            s += std::to_string(e.key.ch) + "/" + std::to_string(e.key.scan) + " ";
        }
    }
    return s;
}

Events DecodeBurst(InputDecoder& decoder, std::vector<CursesInput> burst) {
    Events out;
    decoder.Decode(burst, out);
    return out;
}

CursesInput C(char32_t c) {
    return CursesInput::Char(c);
}
CursesInput K(int code) {
    return CursesInput::Key(code);
}

TEST(KeyTables, LetterScanCodes) {
    const std::string row1 = "qwertyuiop", row2 = "asdfghjkl", row3 = "zxcvbnm";
    for (std::size_t i = 0; i < row1.size(); ++i) EXPECT_EQ(LetterScan(row1[i]), 16 + i);
    for (std::size_t i = 0; i < row2.size(); ++i) EXPECT_EQ(LetterScan(row2[i]), 30 + i);
    for (std::size_t i = 0; i < row3.size(); ++i) EXPECT_EQ(LetterScan(row3[i]), 44 + i);
    EXPECT_EQ(LetterScan('X'), 45);
    EXPECT_EQ(LetterScan('1'), 0);
    EXPECT_EQ(LetterScan(U'é'), 0);
}

TEST(KeyTables, CursesKeyCodes) {
    InputDecoder d;
    struct Case {
        int code;
        InputEvent event;
    };
    const Case cases[] = {
        {KEY_F(1), Ext(59)},   {KEY_F(10), Ext(68)},    {KEY_F(11), Ext(133)},
        {KEY_F(12), Ext(134)}, {KEY_UP, Ext(72)},       {KEY_DOWN, Ext(80)},
        {KEY_LEFT, Ext(75)},   {KEY_RIGHT, Ext(77)},    {KEY_HOME, Ext(71)},
        {KEY_END, Ext(79)},    {KEY_PPAGE, Ext(73)},    {KEY_NPAGE, Ext(81)},
        {KEY_IC, Ext(82)},     {KEY_DC, Ext(83)},       {KEY_BTAB, Ext(15)},
        {KEY_FIND, Ext(71)},   {KEY_SELECT, Ext(79)},   {KEY_A1, Ext(71)},
        {KEY_C3, Ext(81)},     {KEY_ENTER, Ch(13, 28)}, {KEY_BACKSPACE, Ch(8, 14)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeBurst(d, {K(c.code)}), Events{c.event}) << keyname(c.code);
    }
    EXPECT_EQ(DecodeBurst(d, {K(KEY_F(13))}), Events{});  // no KeyCode: dropped
    d.AddKey(KEY_MAX + 7, 115);
    EXPECT_EQ(DecodeBurst(d, {K(KEY_MAX + 7)}), Events{Ext(115)});
    EXPECT_EQ(DecodeBurst(d, {K(ExtraKeyCodeBase)}), Events{Ext(ExtraSequences()[0].scan)});
}

TEST(KeyTables, Characters) {
    InputDecoder d;
    struct Case {
        char32_t ch;
        std::optional<InputEvent> event;
    };
    const Case cases[] = {
        {U'\r', Ch(13, 28)}, {U'\n', Ch(13, 28)}, {127, Ch(8, 14)},   {8, Ch(8, 14)},
        {U'\t', Ch(9, 15)},  {20, Ch(20, 20)},    {21, Ch(21, 22)},   {U' ', Ch(32, 57)},
        {U'a', Ch('a', 30)}, {U'Z', Ch('Z', 44)}, {U'1', Ch('1', 2)}, {U'0', Ch('0', 11)},
        {U'/', Ch('/')},     {U'é', Ch(130)},     {U'£', Ch(156)},    {U'ü', Ch(129)},
        {U'═', Ch(0xCD)},    {U'€', Foreign},     {U'♪', Foreign},    {0, std::nullopt},
    };
    for (const Case& c : cases) {
        const Events want = c.event ? Events{*c.event} : Events{};
        EXPECT_EQ(DecodeBurst(d, {C(c.ch)}), want) << static_cast<unsigned>(c.ch);
    }
}

TEST(KeyTables, EscapeAloneOrAsAltPrefix) {
    InputDecoder d;
    const InputEvent esc = Ch(27, 1);
    EXPECT_EQ(DecodeBurst(d, {C(27)}), Events{esc});
    EXPECT_EQ(DecodeBurst(d, {C(27), C('x')}), Events{Ext(45)});
    EXPECT_EQ(DecodeBurst(d, {C(27), C('P')}), Events{Ext(25)});
    EXPECT_EQ(DecodeBurst(d, {C(27), C('1')}), Events{Ext(59)});
    EXPECT_EQ(DecodeBurst(d, {C(27), C('0')}), Events{Ext(68)});
    EXPECT_EQ(DecodeBurst(d, {C(27), C(27)}), (Events{esc, esc}));
    EXPECT_EQ(DecodeBurst(d, {C(27), C(';')}), (Events{esc, Ch(';')}));
    EXPECT_EQ(DecodeBurst(d, {C(27), K(KEY_UP)}), Events{Ext(72)});
    EXPECT_EQ(DecodeBurst(d, {C('a'), C(27), C('b'), C(27)}), (Events{Ch('a', 30), Ext(48), esc}));
}

TEST(KeyTables, MouseMovesAndButtons) {
    InputDecoder d;
    auto move = [&](int x, int y) {
        return DecodeBurst(d, {CursesInput::Mouse(x, y, REPORT_MOUSE_POSITION)});
    };
    EXPECT_EQ(move(10, 10), Events{});  // the first report only places the pointer
    EXPECT_EQ(move(10, 9), Events{Mouse(MouseEvent::MovedUp)});
    EXPECT_EQ(move(10, 12), Events{Mouse(MouseEvent::MovedDown)});
    EXPECT_EQ(move(7, 11), Events{Mouse(MouseEvent::MovedLeft)});
    EXPECT_EQ(move(9, 10), Events{Mouse(MouseEvent::MovedRight)});
    EXPECT_EQ(move(9, 10), Events{});
    auto button = [&](mmask_t b) { return DecodeBurst(d, {CursesInput::Mouse(9, 10, b)}); };
    EXPECT_EQ(button(BUTTON1_PRESSED), Events{});
    EXPECT_EQ(button(BUTTON1_RELEASED), Events{Mouse(MouseEvent::LeftButton)});
    EXPECT_EQ(button(BUTTON3_PRESSED), Events{Mouse(MouseEvent::RightButton)});
    EXPECT_EQ(button(BUTTON3_RELEASED), Events{});
    EXPECT_EQ(button(BUTTON4_PRESSED), Events{Mouse(MouseEvent::MovedUp)});
    EXPECT_EQ(button(BUTTON5_PRESSED), Events{Mouse(MouseEvent::MovedDown)});
}

// A keyboard on a real ncurses screen of the given terminal type.
class TerminalKeys : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        terminal_ = std::make_unique<LinuxTerminal>(GetParam(), pty_.Slave(), pty_.Slave());
        keyboard_ = std::make_unique<LinuxKeyboard>(*terminal_);
    }
    void TearDown() override {
        keyboard_.reset();
        terminal_.reset();
    }

    // The events that typing the bytes gives: each arrives in one write, as a
    // terminal sends a key.
    Events Type(std::string_view bytes) {
        pty_.Type(bytes);
        Events out;
        std::optional<InputEvent> e = keyboard_->Poll(3000);
        while (e) {
            out.push_back(*e);
            e = keyboard_->Poll(0);
        }
        return out;
    }

    // The terminal's own string for a terminfo capability, if it has one.
    std::optional<std::string> Cap(const char* name) {
        terminal_->Select();
        const char* s = tigetstr(name);
        if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return std::nullopt;
        return std::string(s);
    }

    test::Pty pty_;
    std::unique_ptr<LinuxTerminal> terminal_;
    std::unique_ptr<LinuxKeyboard> keyboard_;
};

// Whatever the terminfo entry says each key sends.
TEST_P(TerminalKeys, EveryKeyOfTheTerminfoEntry) {
    struct Case {
        const char* cap;
        InputEvent event;
    };
    const Case cases[] = {
        {"kf1", Ext(59)},    {"kf2", Ext(60)},    {"kf3", Ext(61)},   {"kf4", Ext(62)},
        {"kf5", Ext(63)},    {"kf6", Ext(64)},    {"kf7", Ext(65)},   {"kf8", Ext(66)},
        {"kf9", Ext(67)},    {"kf10", Ext(68)},   {"kf11", Ext(133)}, {"kf12", Ext(134)},
        {"kcuu1", Ext(72)},  {"kcud1", Ext(80)},  {"kcub1", Ext(75)}, {"kcuf1", Ext(77)},
        {"khome", Ext(71)},  {"kend", Ext(79)},   {"kpp", Ext(73)},   {"knp", Ext(81)},
        {"kich1", Ext(82)},  {"kdch1", Ext(83)},  {"kcbt", Ext(15)},  {"kbs", Ch(8, 14)},
        {"kLFT5", Ext(115)}, {"kRIT5", Ext(116)},
    };
    int tried = 0;
    for (const Case& c : cases) {
        const auto bytes = Cap(c.cap);
        if (!bytes) continue;
        ++tried;
        EXPECT_EQ(Type(*bytes), Events{c.event}) << GetParam() << " " << c.cap;
    }
    EXPECT_GE(tried, 20) << GetParam();
}

// What the terminals really send, whichever of them the entry describes: the
// other cursor-key mode, another terminal's function keys, modified arrows.
TEST_P(TerminalKeys, SequencesOfXtermTmuxAndTheConsole) {
    struct Case {
        std::string_view bytes;
        Events events;
    };
    const Case cases[] = {
        {"\033OP", {Ext(59)}},     {"\033OS", {Ext(62)}},
        {"\033[11~", {Ext(59)}},   {"\033[15~", {Ext(63)}},
        {"\033[[A", {Ext(59)}},    {"\033[[E", {Ext(63)}},
        {"\033[17~", {Ext(64)}},   {"\033[21~", {Ext(68)}},
        {"\033[24~", {Ext(134)}},  {"\033[A", {Ext(72)}},
        {"\033OA", {Ext(72)}},     {"\033[B", {Ext(80)}},
        {"\033OD", {Ext(75)}},     {"\033[C", {Ext(77)}},
        {"\033[H", {Ext(71)}},     {"\033OH", {Ext(71)}},
        {"\033[1~", {Ext(71)}},    {"\033[F", {Ext(79)}},
        {"\033OF", {Ext(79)}},     {"\033[4~", {Ext(79)}},
        {"\033[2~", {Ext(82)}},    {"\033[3~", {Ext(83)}},
        {"\033[5~", {Ext(73)}},    {"\033[6~", {Ext(81)}},
        {"\033[1;5D", {Ext(115)}}, {"\033[1;5C", {Ext(116)}},
        {"\033[Z", {Ext(15)}},     {"\033x", {Ext(45)}},
        {"\033X", {Ext(45)}},      {"\033q", {Ext(16)}},
        {"\0331", {Ext(59)}},      {"\0330", {Ext(68)}},
        {"\033", {Ch(27, 1)}},     {"\r", {Ch(13, 28)}},
        {"\n", {Ch(13, 28)}},      {"\x7f", {Ch(8, 14)}},
        {"\b", {Ch(8, 14)}},       {"\t", {Ch(9, 15)}},
        {"\x14", {Ch(20, 20)}},    {"\x15", {Ch(21, 22)}},
        {"\xC3\xA9", {Ch(130)}},   {"\xC2\xA3", {Ch(156)}},
        {"\xC3\xBC", {Ch(129)}},   {"Ab", {Ch('A', 30), Ch('b', 48)}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (char ch : c.bytes) shown += ch == '\033' ? std::string("\\e") : std::string(1, ch);
        const Events got = Type(c.bytes);
        EXPECT_EQ(got, c.events) << GetParam() << " " << shown << " gave " << Show(got);
    }
}

// Every sequence of our own table, with the key it must give written out
// here: a sequence added, dropped or given another key is caught, and each
// one, typed into the terminal, gives its key.
TEST_P(TerminalKeys, EverySequenceOfOurOwnTableIsPinned) {
    struct Pinned {
        std::string_view bytes;
        std::uint8_t scan;
    };
    static const Pinned pinned[] = {
        {"\033[A", 72},     {"\033[B", 80},     {"\033[C", 77},     {"\033[D", 75},
        {"\033OA", 72},     {"\033OB", 80},     {"\033OC", 77},     {"\033OD", 75},
        {"\033[H", 71},     {"\033OH", 71},     {"\033[1~", 71},    {"\033[7~", 71},
        {"\033[F", 79},     {"\033OF", 79},     {"\033[4~", 79},    {"\033[8~", 79},
        {"\033[2~", 82},    {"\033[3~", 83},    {"\033[5~", 73},    {"\033[6~", 81},
        {"\033OP", 59},     {"\033OQ", 60},     {"\033OR", 61},     {"\033OS", 62},
        {"\033[11~", 59},   {"\033[12~", 60},   {"\033[13~", 61},   {"\033[14~", 62},
        {"\033[15~", 63},   {"\033[[A", 59},    {"\033[[B", 60},    {"\033[[C", 61},
        {"\033[[D", 62},    {"\033[[E", 63},    {"\033[17~", 64},   {"\033[18~", 65},
        {"\033[19~", 66},   {"\033[20~", 67},   {"\033[21~", 68},   {"\033[23~", 133},
        {"\033[24~", 134},  {"\033[Z", 15},     {"\033[1;5D", 115}, {"\033[1;5C", 116},
        {"\033O5D", 115},   {"\033O5C", 116},   {"\033[5D", 115},   {"\033[5C", 116},
        {"\033Od", 115},    {"\033Oc", 116},    {"\033[1;5H", 119}, {"\033[1;5F", 117},
        {"\033[5;5~", 132}, {"\033[6;5~", 118},
    };
    const auto table = ExtraSequences();
    ASSERT_EQ(table.size(), std::size(pinned));
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string shown;
        for (char ch : pinned[i].bytes)
            shown += ch == '\033' ? std::string("\\e") : std::string(1, ch);
        EXPECT_EQ(table[i].bytes, pinned[i].bytes) << i;
        EXPECT_EQ(table[i].scan, pinned[i].scan) << shown;
        const Events got = Type(pinned[i].bytes);
        EXPECT_EQ(got, Events{Ext(pinned[i].scan)})
            << GetParam() << " " << shown << " gave " << Show(got);
    }

    // The extended capabilities of the terminfo entries, by name.
    static const std::pair<std::string_view, std::uint8_t> extended[] = {
        {"kLFT5", 115}, {"kRIT5", 116}, {"kHOM5", 119},
        {"kEND5", 117}, {"kPRV5", 132}, {"kNXT5", 118},
    };
    const auto names = ExtendedKeyNames();
    ASSERT_EQ(names.size(), std::size(extended));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].capability, extended[i].first);
        EXPECT_EQ(names[i].scan, extended[i].second) << extended[i].first;
    }
}

TEST_P(TerminalKeys, CharactersOutsideTheCodePageAreForeignAndBadBytesNothing) {
    // The euro sign, which code page 437 lacks: a character, to be refused.
    EXPECT_EQ(Type("\xE2\x82\xAC"), Events{Foreign});
    // No UTF-8 at all: a lone continuation byte, an overlong slash, a bare
    // lead byte, 8-bit bytes.
    for (std::string_view bad : {"\x80", "\xC0\xAF", "\xFF", "\xC3", "\xFE\xFE"}) {
        pty_.Type(bad);
        for (auto e = keyboard_->Poll(300); e; e = keyboard_->Poll(0)) {
            EXPECT_TRUE(e->kind == InputEvent::Kind::Foreign ||
                        (e->kind == InputEvent::Kind::Key && e->key.ch != 0))
                << GetParam() << " " << Show({*e});
        }
    }
    EXPECT_EQ(Type("z"), Events{Ch('z', 44)});
}

// Stock xterm without its Alt-sends-ESC modes sends Alt-a as "á" (8-bit meta,
// C3 A1 in UTF-8): a character, the code page's 160, never Alt-D (160 too).
// With them it sends ESC a: Alt-A.
TEST_P(TerminalKeys, EightBitMetaIsACharacterAndEscapePrefixIsAlt) {
    EXPECT_EQ(Type("\xC3\xA1"), Events{Ch(160)});
    EXPECT_EQ(Type("\033a"), Events{Ext(30)});
    EXPECT_EQ(Type("\033A"), Events{Ext(30)});
    EXPECT_EQ(Type("\0331"), Events{Ext(59)});
    EXPECT_EQ(Type("\xC2\xB1"), Events{Ch(0xF1)});  // Alt-1 as 8-bit meta: ±
}

// Every character of the upper half, typed as UTF-8, is that character.
TEST_P(TerminalKeys, EveryUpperHalfCharacterTypedInUtf8) {
    std::string typed;
    Events want;
    for (int code = 128; code < 256; ++code) {
        values::AppendUtf8(typed, values::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
        want.push_back(Ch(static_cast<std::uint8_t>(code)));
    }
    EXPECT_EQ(Type(typed), want) << GetParam();
}

TEST_P(TerminalKeys, EscapeThenALetterLaterIsNoAlt) {
    pty_.Type("\033");
    const auto first = keyboard_->Poll(3000);
    pty_.Type("x");
    const auto second = keyboard_->Poll(3000);
    EXPECT_EQ(first, Ch(27, 1));
    EXPECT_EQ(second, Ch('x', 45));
}

TEST_P(TerminalKeys, WaitingSeesTypedKeysWithoutTakingThem) {
    EXPECT_FALSE(keyboard_->Waiting());
    pty_.Type("k");
    for (int i = 0; i < 200 && !keyboard_->Waiting(); ++i) usleep(5000);
    EXPECT_TRUE(keyboard_->Waiting());
    EXPECT_EQ(keyboard_->Poll(0), Ch('k', 37));
    EXPECT_FALSE(keyboard_->Waiting());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         ::testing::Values("xterm", "xterm-256color", "screen", "tmux-256color",
                                           "linux"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

std::string X10(int button, int column, int row) {
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
}

std::string Sgr(int button, int column, int row, bool release = false) {
    return "\033[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (release ? "m" : "M");
}

// The pointer's reports: xterm's SGR form, and the older form that tmux's and
// screen's entries name. 35 is a motion with no button held.
TEST(TerminalMouse, ReportsOfXtermAndTmux) {
    struct Setup {
        const char* term;
        std::string (*report)(int, int, int, bool);
    };
    const Setup setups[] = {
        {"xterm", [](int b, int x, int y, bool up) { return Sgr(b, x, y, up); }},
        {"screen", [](int b, int x, int y, bool up) { return X10(up ? 3 : b, x, y); }},
    };
    for (const Setup& s : setups) {
        test::Pty pty;
        LinuxTerminal terminal(s.term, pty.Slave(), pty.Slave());
        LinuxKeyboard keyboard(terminal);
        ASSERT_TRUE(keyboard.MousePresent()) << s.term;
        auto type = [&](const std::string& bytes) {
            pty.Type(bytes);
            Events out;
            for (auto e = keyboard.Poll(300); e; e = keyboard.Poll(0)) out.push_back(*e);
            return out;
        };
        EXPECT_EQ(type(s.report(35, 40, 13, false)), Events{}) << s.term;
        EXPECT_EQ(type(s.report(35, 40, 12, false)), Events{Mouse(MouseEvent::MovedUp)}) << s.term;
        EXPECT_EQ(type(s.report(35, 44, 13, false)), Events{Mouse(MouseEvent::MovedRight)})
            << s.term;
        EXPECT_EQ(type(s.report(0, 44, 13, false)), Events{}) << s.term;
        EXPECT_EQ(type(s.report(0, 44, 13, true)), Events{Mouse(MouseEvent::LeftButton)}) << s.term;
        EXPECT_EQ(type(s.report(2, 44, 13, false)), Events{Mouse(MouseEvent::RightButton)})
            << s.term;
        EXPECT_EQ(type(s.report(2, 44, 13, true)), Events{}) << s.term;
        EXPECT_EQ(type("a"), Events{Ch('a', 30)}) << s.term;
    }
}

}  // namespace
}  // namespace platform
