// The key tables, first on their own, then behind a real terminal that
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
#include "support/private_locale.h"
#include "values/cp437.h"
#include "values/utf8.h"

namespace platform {
namespace {

using Events = std::vector<InputEvent>;

// An extended key has a scan code and no character, as F1 (59) or Up (72).
InputEvent Ext(std::uint8_t scan) {
    return InputEvent::Extended(scan);
}
// Events are compared whole, so the scan counts: Ch('a') is not equal to Ch('a', 30). Zero stands
// for a character without a scan code in these tables, such as '/' or 'é'.
InputEvent Ch(std::uint8_t ch, std::uint8_t scan = 0) {
    return InputEvent::Key(ch, scan);
}
InputEvent Mouse(MouseEvent m) {
    return InputEvent::Mouse(m);
}
const InputEvent Foreign = InputEvent::Foreign();

// Turns events into text for failure messages: a key as character/scan, so that Ch('a', 30) reads
// "97/30", and a mouse event as the number of its enumerator.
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

std::string Escaped(std::string_view bytes) {
    std::string shown;
    for (char ch : bytes) shown += ch == '\033' ? std::string("\\e") : std::string(1, ch);
    return shown;
}

// The bytes as one read, then nothing more: what is held is decoded as it
// stands.
Events Decode(InputDecoder& decoder, std::string_view bytes) {
    Events out;
    decoder.Feed(bytes, out);
    decoder.Flush(out);
    return out;
}

Events Decode(std::string_view bytes) {
    InputDecoder decoder;
    return Decode(decoder, bytes);
}

TEST(KeyTables, LetterScanCodes) {
    // Scan codes run on without a gap along a row of the keyboard, so the position in the string
    // gives the code: 'q' is 16 and 'p' 25, 'a' is 30 and 'l' 38, 'z' is 44 and 'm' 50.
    const std::string row1 = "qwertyuiop", row2 = "asdfghjkl", row3 = "zxcvbnm";
    for (std::size_t i = 0; i < row1.size(); ++i) EXPECT_EQ(LetterScan(row1[i]), 16 + i);
    for (std::size_t i = 0; i < row2.size(); ++i) EXPECT_EQ(LetterScan(row2[i]), 30 + i);
    for (std::size_t i = 0; i < row3.size(); ++i) EXPECT_EQ(LetterScan(row3[i]), 44 + i);
    // Capitals share the code of their small letter: 'X' is second in the bottom row, 44 + 1. What
    // is not a letter from a to z answers 0.
    EXPECT_EQ(LetterScan('X'), 45);
    EXPECT_EQ(LetterScan('1'), 0);
    EXPECT_EQ(LetterScan(U'é'), 0);
}

// Every character, as a UTF-8 terminal sends it, at the ends of its range
// too: the first and last control (Ctrl-A, Ctrl-Z), the controls past ESC,
// the last printable character.
TEST(KeyTables, Characters) {
    struct Case {
        std::string_view bytes;
        std::optional<InputEvent> event;
    };
    const Case cases[] = {
        {"\r", Ch(13, 28)},
        {"\n", Ch(13, 28)},
        {"\x7f", Ch(8, 14)},
        {"\b", Ch(8, 14)},
        {"\t", Ch(9, 15)},
        {"\x01", Ch(1, 30)},
        {"\x14", Ch(20, 20)},
        {"\x15", Ch(21, 22)},
        {"\x1a", Ch(26, 44)},
        {"\x1c", Ch(28)},
        {"\x1f", Ch(31)},
        {" ", Ch(32, 57)},
        {"!", Ch('!')},
        {"a", Ch('a', 30)},
        {"Z", Ch('Z', 44)},
        {"1", Ch('1', 2)},
        {"0", Ch('0', 11)},
        {"/", Ch('/')},
        {"~", Ch('~')},
        {"é", Ch(130)},
        {"£", Ch(156)},
        {"ü", Ch(129)},
        {"═", Ch(0xCD)},
        {"€", Foreign},
        {"♪", Foreign},
        {"\xF0\x9F\x98\x80", Foreign},
        {std::string_view("\0", 1), std::nullopt},
    };
    for (const Case& c : cases) {
        const Events want = c.event ? Events{*c.event} : Events{};
        EXPECT_EQ(Decode(c.bytes), want) << Escaped(c.bytes);
    }
}

// What is no UTF-8 gives nothing, and takes nothing from what follows it.
TEST(KeyTables, BytesThatAreNoCharacterGiveNothing) {
    for (std::string_view bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\xFF", "\xC3", "\xE2\x82", "\xFE\xFE"}) {
        std::string typed(bad);
        typed += "z";
        EXPECT_EQ(Decode(bad), Events{}) << Escaped(bad);
        EXPECT_EQ(Decode(typed), Events{Ch('z', 44)}) << Escaped(bad);
    }
}

TEST(KeyTables, EscapeAloneOrAsAltPrefix) {
    const InputEvent esc = Ch(27, 1);
    struct Case {
        std::string_view bytes;
        Events events;
    };
    const Case cases[] = {
        {"\033", {esc}},
        {"\033x", {Ext(45)}},
        {"\033P", {Ext(25)}},
        {"\0331", {Ext(59)}},
        {"\0330", {Ext(68)}},
        {"\033\033", {esc, esc}},
        {"\033;", {esc, Ch(';')}},
        {"\033\r", {esc, Ch(13, 28)}},
        {"\033é", {esc, Ch(130)}},
        // Alt with a key that some terminals send as ESC and the key: the key.
        {"\033\033[A", {Ext(72)}},
        {"\033\033[1;2A", {}},
        // ESC before a mouse report stays an Escape key.
        {"\033\033[<0;5;5m", {esc, Mouse(MouseEvent::LeftButton)}},
        {"a\033b\033", {Ch('a', 30), Ext(48), esc}},
        // Half a sequence that nothing completed: its bytes as they are.
        {"\033[", {esc, Ch('[')}},
        {"\033O", {Ext(24)}},
    };
    for (const Case& c : cases) {
        const Events got = Decode(c.bytes);
        EXPECT_EQ(got, c.events) << Escaped(c.bytes) << " gave " << Show(got);
    }
}

// The forms that xterm, rxvt and the VT terminals build keys by, beyond our
// table: a modified key gives the Ctrl key the PC keyboard has, or nothing;
// a report or a key that the program has no code for gives nothing and
// leaves the key after it alone.
TEST(KeyTables, SequenceFormsWithModifiersAndReports) {
    struct Case {
        std::string_view bytes;
        std::optional<InputEvent> event;
    };
    const Case cases[] = {
        {"\033[1;5F", Ext(117)},     {"\033[3;5~", std::nullopt}, {"\033[1;5A", std::nullopt},
        {"\033[1;2C", std::nullopt}, {"\033[1;3B", std::nullopt}, {"\033[5;3~", std::nullopt},
        {"\033[1;2P", std::nullopt}, {"\033O2P", std::nullopt},   {"\033[15;5~", std::nullopt},
        {"\033[5^", Ext(132)},       {"\033[7^", Ext(119)},       {"\033[2$", std::nullopt},
        {"\033Oa", std::nullopt},    {"\033OM", Ch(13, 28)},      {"\033Op", Ch('0', 11)},
        {"\033Oy", Ch('9', 10)},     {"\033Ok", Ch('+')},         {"\033OX", Ch('=')},
        {"\033OE", std::nullopt},    {"\033[E", std::nullopt},    {"\033[?1;2c", std::nullopt},
        {"\033[200~", std::nullopt}, {"\033[I", std::nullopt},    {"\033[[Z", std::nullopt},
        {"\033[1;2Z", Ext(15)},      {"\033[3:2~", Ext(83)},
    };
    for (const Case& c : cases) {
        std::string typed(c.bytes);
        typed += "q";
        Events want = c.event ? Events{*c.event} : Events{};
        want.push_back(Ch('q', 16));
        const Events got = Decode(typed);
        EXPECT_EQ(got, want) << Escaped(c.bytes) << " gave " << Show(got);
    }
}

// The terminal's answers to the questions of the start are reports, never
// keys; an answer that is none of those asked, or a text the terminal cut
// short, gives no key either, and rxvt's '$' still ends a key.
TEST(KeyTables, TheTerminalsAnswersAreReportsAndNoKeys) {
    using Kind = TerminalReport::Kind;
    struct Case {
        std::string_view bytes;
        std::optional<TerminalReport> report;
    };
    const Case cases[] = {
        {"\033[?64;1;2;6;9;15;18;21;22c", TerminalReport{}},
        {"\033[?6c", TerminalReport{}},
        {"\033[?1036;2$y", TerminalReport{Kind::Mode, 1036, 2}},
        {"\033[?1039;0$y", TerminalReport{Kind::Mode, 1039, 0}},
        {"\033]4;255;rgb:eeee/eeee/eeee\a", TerminalReport{Kind::Colour, 255, 0}},
        {"\033]4;255;rgb:eeee/eeee/eeee\033\\", TerminalReport{Kind::Colour, 255, 0}},
        {"\033]11;rgb:0000/0000/0000\033\\", std::nullopt},
        {"\033[>41;379;0c", std::nullopt},
        {"\033[2$", std::nullopt},
    };
    for (const Case& c : cases) {
        InputDecoder d;
        const Events got = Decode(d, std::string(c.bytes) + "q");
        EXPECT_EQ(got, Events{Ch('q', 16)}) << Escaped(c.bytes) << " gave " << Show(got);
        const std::vector<TerminalReport> reports = d.TakeReports();
        EXPECT_EQ(reports.size(), c.report ? 1u : 0u) << Escaped(c.bytes);
        if (c.report && !reports.empty()) {
            EXPECT_EQ(reports[0], *c.report) << Escaped(c.bytes);
        }
        EXPECT_TRUE(d.TakeReports().empty());
    }
    // ESC ] that no terminator follows is the Escape key and what was typed.
    EXPECT_EQ(Decode("\033]4"), (Events{Ch(27, 1), Ch(']'), Ch('4', 5)}));
    const Events endless = Decode("\033]" + std::string(200, 'x'));
    ASSERT_FALSE(endless.empty());
    EXPECT_EQ(endless.front(), Ch(27, 1));
}

// The terminal's own sequence gives its key, instead of what the bytes meant.
TEST(KeyTables, TheTerminalsSequencesComeFirst) {
    InputDecoder d;
    d.AddSequence("\033[25~", Ext(115));
    d.AddSequence("\033[A", Ext(80));
    d.AddSequence("\033Zq", Ext(59));  // not a form of ours at all
    d.AddSequence("x", Ext(59));       // no ESC: a character still
    EXPECT_EQ(Decode(d, "\033[25~"), Events{Ext(115)});
    EXPECT_EQ(Decode(d, "\033[A"), Events{Ext(80)});
    EXPECT_EQ(Decode(d, "\033Zq"), Events{Ext(59)});
    EXPECT_EQ(Decode(d, "\033Z"), Events{Ext(44)});
    EXPECT_EQ(Decode(d, "x"), Events{Ch('x', 45)});
}

// Whatever falls into two reads decodes as in one: the start of a sequence,
// of a character or of a mouse report waits for the rest.
TEST(KeyTables, InputCutAnywhereDecodesAsAWhole) {
    const std::string input =
        "\033[1;5D"
        "\033OB"
        "é€"
        "\033x"
        "\033[<35;10;5M"
        "\033[<35;12;5M"
        "\033[M#!!"
        "\033[6~"
        "\0331"
        "\033\033[A"
        "\033[[C"
        "\033]4;255;rgb:eeee/eeee/eeee\033\\"
        "\033[?1036;2$y"
        "k";
    const Events whole = Decode(input);
    ASSERT_EQ(whole.size(), 12u) << Show(whole);
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
        InputDecoder d;
        Events got;
        d.Feed(std::string_view(input).substr(0, cut), got);
        d.Feed(std::string_view(input).substr(cut), got);
        EXPECT_FALSE(d.Holding()) << cut;
        d.Flush(got);
        EXPECT_EQ(got, whole) << "cut after " << cut << ": " << Show(got);
        EXPECT_EQ(d.TakeReports().size(), 2u) << "cut after " << cut;
    }
    // Held, and nothing more: what the bytes are on their own.
    InputDecoder d;
    Events got;
    d.Feed("\033[1;", got);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(d.Holding());
    d.Flush(got);
    EXPECT_EQ(got, (Events{Ch(27, 1), Ch('['), Ch('1', 2), Ch(';')})) << Show(got);
    EXPECT_FALSE(d.Holding());
}

// A run of parameters longer than any key is no key, and nothing of it is
// held for more.
TEST(KeyTables, EndlessParametersAreNoKey) {
    InputDecoder d;
    Events got;
    d.Feed("\033[" + std::string(InputDecoder::LongestSequence, '1'), got);
    EXPECT_FALSE(d.Holding());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), Ch(27, 1));
}

// An answer of the terminal that never ends is held only to its bound, fed
// whole or a byte at a time, and with an ESC before it, whether the bytes
// stop just before its ESC \\ or on that ESC.
TEST(KeyTables, AnEndlessAnswerIsHeldOnlyToItsBound) {
    for (const std::string before : {"", "\033"}) {
        for (const char last : {'x', '\033'}) {
            std::string answer = before + "\033]";
            answer.append(InputDecoder::LongestCommand - 3, 'x');
            answer += last;
            for (const std::size_t step : {answer.size(), std::size_t{1}}) {
                InputDecoder d;
                Events got;
                for (std::size_t at = 0; at < answer.size(); at += step) {
                    d.Feed(answer.substr(at, step), got);
                    ASSERT_LE(d.HeldBytes(), InputDecoder::LongestCommand)
                        << "ESC before: " << before.size() << ", step " << step << ", at " << at;
                }
            }
        }
    }
}

std::string Sgr(int button, int column, int row, bool release = false) {
    // Here the numbers are decimal text, and the final letter tells a press or motion (M) from a
    // release (m).
    return "\033[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (release ? "m" : "M");
}

std::string X10(int button, int column, int row) {
    // The older form sends each number as one byte raised by 32, which keeps it clear of the
    // control characters: column 40 is byte 72, 'H'.
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
}

TEST(KeyTables, MouseMovesAndButtons) {
    InputDecoder d;
    auto move = [&](int x, int y) { return Decode(d, Sgr(35, x, y)); };
    EXPECT_EQ(move(10, 10), Events{});  // the first report only places the pointer
    EXPECT_EQ(move(10, 9), Events{Mouse(MouseEvent::MovedUp)});
    EXPECT_EQ(move(10, 12), Events{Mouse(MouseEvent::MovedDown)});
    EXPECT_EQ(move(7, 11), Events{Mouse(MouseEvent::MovedLeft)});
    EXPECT_EQ(move(9, 10), Events{Mouse(MouseEvent::MovedRight)});
    EXPECT_EQ(move(9, 10), Events{});
    // A diagonal of equal steps goes along the row.
    EXPECT_EQ(move(12, 13), Events{Mouse(MouseEvent::MovedRight)});
    EXPECT_EQ(move(10, 11), Events{Mouse(MouseEvent::MovedLeft)});
    EXPECT_EQ(move(11, 10), Events{Mouse(MouseEvent::MovedRight)});
    EXPECT_EQ(move(10, 11), Events{Mouse(MouseEvent::MovedLeft)});
    // A drag is a move too.
    EXPECT_EQ(Decode(d, Sgr(32, 10, 14)), Events{Mouse(MouseEvent::MovedDown)});
    auto button = [&](int b, bool release) { return Decode(d, Sgr(b, 10, 14, release)); };
    EXPECT_EQ(button(0, false), Events{});
    EXPECT_EQ(button(0, true), Events{Mouse(MouseEvent::LeftButton)});
    EXPECT_EQ(button(2, false), Events{Mouse(MouseEvent::RightButton)});
    EXPECT_EQ(button(2, true), Events{});
    EXPECT_EQ(button(1, false), Events{});
    EXPECT_EQ(button(1, true), Events{});
    EXPECT_EQ(button(16, true), Events{Mouse(MouseEvent::LeftButton)});  // with Ctrl
    EXPECT_EQ(button(64, false), Events{Mouse(MouseEvent::MovedUp)});    // the wheel
    EXPECT_EQ(button(65, false), Events{Mouse(MouseEvent::MovedDown)});
    EXPECT_EQ(button(64, true), Events{});

    // The older form says only that the buttons went up: the left one counts
    // if it was held, and with none held the report is a move.
    EXPECT_EQ(Decode(d, X10(2, 11, 15)), Events{Mouse(MouseEvent::RightButton)});
    EXPECT_EQ(Decode(d, X10(3, 11, 15)), Events{});
    EXPECT_EQ(Decode(d, X10(0, 11, 15)), Events{});
    EXPECT_EQ(Decode(d, X10(3, 11, 15)), Events{Mouse(MouseEvent::LeftButton)});
    EXPECT_EQ(Decode(d, X10(3, 11, 13)), Events{Mouse(MouseEvent::MovedUp)});
}

// In a charset of the locale other than UTF-8, each byte is its character.
TEST(KeyTables, CharactersInTheLocalesCharset) {
    const std::string latin1 = testing_support::LatinOneLocale();
    if (latin1.empty()) GTEST_SKIP() << "no ISO-8859-1 locale and no localedef";
    testing_support::LocaleForTest locale(latin1);
    InputDecoder d(TypedCharset::Locale);
    EXPECT_EQ(Decode(d, "M\xFC\xE9\xA3\033\xE1"),
              (Events{Ch('M', 50), Ch(129), Ch(130), Ch(156), Ch(27, 1), Ch(160)}));
    EXPECT_EQ(Decode(d, "\xA4"), Events{Foreign});  // the currency sign
}

// A keyboard on a real terminal of the given type.
class TerminalKeys : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // A terminal that answers the question for its attributes, which ends
        // the questions of an xterm's start, and knows none of the modes
        // asked before it.
        pty_.Answer("\033[c", "\033[?64;1;2;6;9;15;18;21;22c");
        terminal_ = std::make_unique<LinuxTerminal>(GetParam(), pty_.Slave(), pty_.Slave());
        keyboard_ = std::make_unique<LinuxKeyboard>(*terminal_);
        // As the program's screen would open: the answers are in before
        // anything is typed.
        terminal_->AwaitAnswers();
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
        // The first poll gets a long wait for the bytes to come through the pseudo-terminal, the
        // later ones none, so they gather what the same write still holds. If nothing comes, the
        // list is empty.
        std::optional<InputEvent> e = keyboard_->Poll(3000);
        while (e) {
            out.push_back(*e);
            e = keyboard_->Poll(0);
        }
        return out;
    }

    // The terminal's own string for a terminfo capability, if it has one.
    std::optional<std::string> Cap(const char* name) {
        // tigetstr answers for the current terminal of curses, so this one has to be selected
        // before the question.
        terminal_->Select();
        const char* s = tigetstr(name);
        // Null means that the entry lacks the capability, and -1 that the name is not a string
        // capability; neither may be read as a string.
        if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return std::nullopt;
        return std::string(s);
    }

    // Declared first and so destroyed last: the terminal works on its slave end.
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
        // An entry need not describe every key; what it lacks is passed over and not counted.
        if (!bytes) continue;
        ++tried;
        EXPECT_EQ(Type(*bytes), Events{c.event}) << GetParam() << " " << c.cap;
    }
    // Of the 26 capabilities at most six may be missing. Without this bound an entry with hardly
    // any keys would pass with next to nothing tested.
    EXPECT_GE(tried, 20) << GetParam();
}

// What the terminals really send, whichever of them the entry describes: the
// other cursor-key mode, another terminal's function keys, modified arrows.
TEST_P(TerminalKeys, SequencesOfXtermTmuxAndTheConsole) {
    struct Case {
        std::string_view bytes;
        Events events;
    };
    // An octal escape takes at most three digits, so "\0331" is Escape followed by '1', which is
    // Alt-1. The last case holds two keys in one write and must give both, in order.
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
        // Escape is shown as \e so that a failure message does not send control sequences to the
        // terminal that prints it.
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
    // The order counts too, since the rows are compared by position. The parameter 5 is xterm's
    // mark for Ctrl: with it Left is 115 and not 75, Home 119 and not 71.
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
    // The loop indexes both tables with one counter, so a difference in length has to end the test
    // here.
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
    // Curses has no KEY_ constant for these keys with Ctrl, so they are known by name. Their scans
    // must agree with those of the same keys in the table above.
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
        pty_.TypeArrived(bad);
        for (auto e = keyboard_->Poll(0); e; e = keyboard_->Poll(0)) {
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
    // Meta sets the eighth bit: 'a', 61 hex, becomes E1, which is á, and '1', 31 hex, becomes B1,
    // which is ±. The character event stays distinct from an Alt key because that one is extended
    // and has no character.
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
    // Taking the Escape before 'x' is typed puts the two in separate bursts; the same bytes in one
    // write are Alt-X.
    const auto first = keyboard_->Poll(3000);
    pty_.Type("x");
    const auto second = keyboard_->Poll(3000);
    EXPECT_EQ(first, Ch(27, 1));
    EXPECT_EQ(second, Ch('x', 45));
}

TEST_P(TerminalKeys, WaitingSeesTypedKeysWithoutTakingThem) {
    EXPECT_FALSE(keyboard_->Waiting());
    pty_.Type("k");
    // The byte needs a moment to cross the pseudo-terminal, so this asks again every 5 ms, for
    // about a second at most.
    for (int i = 0; i < 200 && !keyboard_->Waiting(); ++i) usleep(5000);
    EXPECT_TRUE(keyboard_->Waiting());
    // A poll without waiting still finds the key, so asking had not consumed it; after this
    // nothing is left.
    EXPECT_EQ(keyboard_->Poll(0), Ch('k', 37));
    EXPECT_FALSE(keyboard_->Waiting());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         ::testing::Values("xterm", "xterm-256color", "screen", "tmux-256color",
                                           "linux"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names may hold letters, digits and underscores, so
                             // "xterm-256color" becomes "xterm_256color".
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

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
        pty.Answer("\033[c", "\033[?64;1;2;6;9;15;18;21;22c");
        LinuxTerminal terminal(s.term, pty.Slave(), pty.Slave());
        LinuxKeyboard keyboard(terminal);
        ASSERT_TRUE(keyboard.MousePresent()) << s.term;
        auto type = [&](const std::string& bytes) {
            pty.TypeArrived(bytes);
            Events out;
            for (auto e = keyboard.Poll(0); e; e = keyboard.Poll(0)) out.push_back(*e);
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
