/*
 * Drives a text-mode screen toolkit against an in-memory machine and checks it by reading back
 * cells, cursor state and recorded sounds. Tests act through the toolkit, then look at the machine
 * behind the same fixture, so a wrong cell shows up without a real display. Toolkit calls take x
 * before y, counted from 1, while fx.Row takes the row first. Keys have to be queued before a call
 * that reads them, because an exhausted script throws instead of waiting.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "support/headless_program.h"
#include "ui/clock.h"
#include "ui/keyboard.h"
#include "ui/text.h"

using testing_support::HeadlessFixture;

namespace {

// GoogleTest builds a new instance for every TEST_F, so windows, hooks and queued keys left by one
// test never reach the next.
class ScreenTest : public ::testing::Test {
  protected:
    HeadlessFixture fx;
    // Refers into fx, so it must stay declared after it: members are initialised in declaration
    // order.
    ui::Toolkit& tk = fx.toolkit;
};

TEST_F(ScreenTest, WindowWithShadowDrawsFrameShadowAndRestoresEverything) {
    ui::WriteAt(tk, 1, 1, 7, 0, std::string(80, 'x'));
    for (int y = 2; y <= 25; ++y) ui::WriteAt(tk, 1, y, 2, 0, std::string(80, '.'));
    // A copy, not a reference, so later drawing cannot change the snapshot.
    auto before = fx.machine.machine.screen.cells;

    ASSERT_TRUE(ui::OpenWindow(tk, 10, 5, 20, 8, 15, 1, 7));
    EXPECT_EQ(fx.At(10, 5).ch, 201);
    EXPECT_EQ(fx.At(20, 5).ch, 187);
    EXPECT_EQ(fx.At(10, 8).ch, 200);
    EXPECT_EQ(fx.At(20, 8).ch, 188);
    EXPECT_EQ(fx.At(15, 5).ch, 205);
    EXPECT_EQ(fx.At(10, 6).ch, 186);
    EXPECT_EQ(fx.At(15, 6).ch, ' ');
    // Background 1 sits in the high four bits and foreground 15 in the low four: 1 * 16 + 15 =
    // 0x1F.
    EXPECT_EQ(fx.At(15, 6).attr, 0x1F);
    // The shadow: column x1-1 on rows y1+1..y2+1 and row y2+1 on columns x1..x2-2.
    EXPECT_EQ(fx.At(9, 5).ch, '.');
    // For this window that means column 9 on rows 6 to 9, then row 9 on columns 10 to 18. The
    // cells just past the ends, (9,5) and (19,9), must keep the background.
    for (int y = 6; y <= 9; ++y) EXPECT_EQ(fx.At(9, y), (platform::Cell{219, 8})) << y;
    for (int x = 10; x <= 18; ++x) EXPECT_EQ(fx.At(x, 9), (platform::Cell{219, 8})) << x;
    EXPECT_EQ(fx.At(19, 9).ch, '.');

    // The shadow lies outside the window's own rectangle, so closing has to bring back those cells
    // as well.
    ui::CloseWindow(tk);
    EXPECT_EQ(fx.machine.machine.screen.cells, before);
}

TEST_F(ScreenTest, FrameStylesUseTheirCharacters) {
    struct Case {
        int style;
        std::uint8_t tl, tr, bl, br, h, v;
    };
    // The box is not cleared between cases. Style 0 comes last, over the frame of style 4, so its
    // blanks prove that spaces are really written and not skipped.
    for (Case c : {Case{1, 218, 191, 192, 217, 196, 179}, Case{2, 201, 187, 200, 188, 205, 186},
                   Case{3, 214, 183, 211, 189, 196, 186}, Case{4, 213, 184, 212, 190, 205, 179},
                   Case{0, ' ', ' ', ' ', ' ', ' ', ' '}}) {
        ui::FrameBox(tk, 1, 1, 5, 4, 7, 0, c.style);
        EXPECT_EQ(fx.At(1, 1).ch, c.tl) << c.style;
        EXPECT_EQ(fx.At(5, 1).ch, c.tr) << c.style;
        EXPECT_EQ(fx.At(1, 4).ch, c.bl) << c.style;
        EXPECT_EQ(fx.At(5, 4).ch, c.br) << c.style;
        EXPECT_EQ(fx.At(3, 4).ch, c.h) << c.style;
        EXPECT_EQ(fx.At(5, 2).ch, c.v) << c.style;
    }
}

TEST_F(ScreenTest, AnEleventhWindowIsRefusedAndChangesNothing) {
    for (int i = 0; i < ui::MaxWindows; ++i)
        ASSERT_TRUE(ui::OpenWindow(tk, 1 + i, 1, 10 + i, 5, 7, 0, 2));
    auto before = fx.machine.machine.screen.cells;
    // Refusal must come before any painting: the call returns false and both the cells and the
    // window count stay as they were.
    EXPECT_FALSE(ui::OpenWindow(tk, 40, 10, 60, 15, 7, 0, 2));
    EXPECT_EQ(fx.machine.machine.screen.cells, before);
    EXPECT_EQ(ui::OpenWindowCount(tk), ui::MaxWindows);
}

TEST_F(ScreenTest, WindowsAtTheEdgeNeverDrawOffTheScreen) {
    ASSERT_TRUE(
        ui::OpenWindow(tk, 1, 20, 80, 25, 7, 0, 7));  // shadow column 0 and row 26 lie outside
    ui::CloseWindow(tk);
    ui::WriteAt(tk, 75, 1, 7, 0, "0123456789");
    // Columns 75 to 80 hold six characters. The other four are dropped, and the blank at the start
    // of row 2 shows they did not wrap.
    EXPECT_EQ(fx.Row(1, 75, 80), "012345");
    EXPECT_EQ(fx.At(1, 2).ch, ' ');
}

TEST_F(ScreenTest, MoveBlockHandlesOverlapInBothDirections) {
    for (int y = 1; y <= 5; ++y)
        ui::WriteAt(tk, 1, y, 7, 0, std::string(1, static_cast<char>('a' + y - 1)));
    // Source and target share rows 2 to 4. Copying in place from the bottom up would smear 'e'
    // over the rows above.
    ui::MoveBlock(tk, 1, 2, 1, 5, 1, 1);  // up by one
    EXPECT_EQ(fx.Row(1, 1, 1) + fx.Row(2, 1, 1) + fx.Row(3, 1, 1) + fx.Row(4, 1, 1), "bcde");
    // Now the column reads b, c, d, e, e, and the safe order is reversed: copying from the top
    // down would spread 'b' through every row.
    ui::MoveBlock(tk, 1, 1, 1, 4, 1, 2);  // down by one
    EXPECT_EQ(fx.Row(2, 1, 1) + fx.Row(3, 1, 1) + fx.Row(4, 1, 1) + fx.Row(5, 1, 1), "bcde");
}

TEST_F(ScreenTest, CentredAndBetweenPlacement) {
    ui::WriteCentred(tk, 3, 7, 0, "abcd");  // 40 - 4 div 2 = 38
    EXPECT_EQ(fx.Row(3, 38, 41), "abcd");
    // Integer division puts the odd spare cell on the right: three free columns before the text,
    // four after it.
    ui::WriteBetween(tk, 10, 19, 4, 7, 0, "abc");  // 10 + (10 - 3) div 2 = 13
    EXPECT_EQ(fx.Row(4, 13, 15), "abc");
    ui::WriteBetween(tk, 10, 12, 5, 7, 0, "abcdef");  // longer than the span: from x1
    EXPECT_EQ(fx.Row(5, 10, 15), "abcdef");
}

TEST_F(ScreenTest, MessageWindowWaitsForAKeyAndRestores) {
    auto before = fx.machine.machine.screen.cells;
    fx.Key('y');
    EXPECT_EQ(ui::AskKey(tk, 28, 11, 15, 1, 7, " Quit Program Now? [Y/N] "), 'y');
    EXPECT_EQ(fx.machine.machine.screen.cells, before);

    fx.Key(ui::key::F1);
    EXPECT_EQ(ui::LineMessage(tk, 1, 24, 14, 4, "hello"), ui::key::F1);
    EXPECT_EQ(fx.machine.machine.screen.cells, before);
}

TEST_F(ScreenTest, SavedScreenSlotsKeepCursor) {
    ui::WriteAt(tk, 1, 1, 7, 0, "before");
    ui::SetCursor(tk, 5, 6);
    ui::SaveScreen(tk, 2);
    ui::WriteAt(tk, 1, 1, 7, 0, "after!");
    // Hidden only after the save, so a visible cursor at the end shows that the slot keeps
    // visibility along with position.
    ui::CursorOff(tk);
    ui::RestoreScreen(tk, 2);
    EXPECT_EQ(fx.Row(1, 1, 6), "before");
    EXPECT_EQ(ui::GetCursor(tk).x, 5);
    EXPECT_EQ(ui::GetCursor(tk).y, 6);
    EXPECT_TRUE(ui::GetCursor(tk).visible);
}

TEST_F(ScreenTest, ViewportClearsAndPlacesTheCursor) {
    ui::SetViewport(tk, 3, 4, 77, 21);
    tk.ConsoleAttribute = 0x1F;
    ui::ClearViewport(tk);
    // Both corners of the viewport are inclusive, and the columns next to it, 2 and 78, keep their
    // old attribute.
    EXPECT_EQ(fx.At(3, 4).attr, 0x1F);
    EXPECT_EQ(fx.At(77, 21).attr, 0x1F);
    EXPECT_EQ(fx.At(2, 4).attr, 0x07);
    EXPECT_EQ(fx.At(78, 21).attr, 0x07);
    // Cursor positions are set relative to the viewport but read back as screen positions, so
    // (1,1) becomes (3,4).
    ui::SetCursor(tk, 1, 1);
    EXPECT_EQ(ui::GetCursor(tk).x, 3);
    EXPECT_EQ(ui::GetCursor(tk).y, 4);
}

TEST_F(ScreenTest, CursorShapesFollowTheDisplay) {
    struct Case {
        int mode;
        void (*shape)(ui::Toolkit&);
        int start, end;
    };
    for (Case c : {Case{3, ui::CursorOn, 6, 7}, Case{3, ui::CursorBlock, 0, 7},
                   Case{3, ui::CursorHalf, 4, 7}, Case{7, ui::CursorOn, 12, 13},
                   Case{7, ui::CursorBlock, 0, 13}, Case{7, ui::CursorHalf, 8, 13}}) {
        // Set on the machine itself, so the shape functions must take the mode as it is at the
        // call. The last scan line is 7 in mode 3 and 13 in mode 7.
        fx.machine.machine.screen.videoMode = c.mode;
        c.shape(tk);
        EXPECT_EQ(ui::GetCursor(tk).start, c.start);
        EXPECT_EQ(ui::GetCursor(tk).end, c.end);
        EXPECT_TRUE(ui::GetCursor(tk).visible);
    }
    ui::CursorOff(tk);
    EXPECT_FALSE(ui::GetCursor(tk).visible);
}

TEST_F(ScreenTest, TonesReachTheSpeaker) {
    ui::ErrorBeep(tk);
    ui::DoneTone(tk);
    // ASSERT, since the lines below index both entries. The two-note tone counts as one sound.
    ASSERT_EQ(fx.machine.speaker.sounds.size(), 2u);
    EXPECT_TRUE(fx.machine.speaker.sounds[0].alert);
    EXPECT_EQ(fx.machine.speaker.sounds[1].tones,
              (std::vector<platform::Tone>{{800, 150}, {600, 100}}));
}

TEST_F(ScreenTest, ReadKeyRunsTheHooksAndMapsExtendedKeys) {
    int idle = 0;
    tk.IdleHook = [&] { ++idle; };
    // The hook gets the key by reference, so what it stores is what ReadKey returns.
    tk.KeyPressedHook = [](ui::KeyCode& k) {
        if (k == 'a') k = 'b';
    };
    fx.Key('a');
    fx.machine.keyboard.events.push_back(platform::InputEvent::Extended(1));  // no KeyCode: dropped
    fx.machine.keyboard.events.push_back(platform::InputEvent::Extended(133));  // F11
    EXPECT_EQ(ui::ReadKey(tk), 'b');
    // Skips the unmapped event and returns the next one: 133 + 6 = 139.
    EXPECT_EQ(ui::ReadKey(tk), 139);
    EXPECT_GE(idle, 2);
    EXPECT_THROW(ui::ReadKey(tk), platform::ScriptExhausted);
}

TEST(KeyMapping, ScanCodesToKeyCodes) {
    struct Case {
        int scan;
        int code;  // -1: dropped
    };
    // Accepted codes up to 127 gain 128 (15 gives 143), and 128 to 140 gain 6 (128 gives 134). The
    // -1 rows probe the gaps between accepted ranges.
    for (Case c : {Case{14, -1},  Case{15, 143},  Case{25, 153},  Case{26, -1},   Case{30, 158},
                   Case{38, 166}, Case{39, -1},   Case{44, 172},  Case{50, 178},  Case{51, -1},
                   Case{59, 187}, Case{68, 196},  Case{69, -1},   Case{71, 199},  Case{73, 201},
                   Case{74, -1},  Case{75, 203},  Case{76, -1},   Case{77, 205},  Case{78, -1},
                   Case{79, 207}, Case{127, 255}, Case{128, 134}, Case{140, 146}, Case{141, -1}}) {
        auto k = ui::MapInput(platform::InputEvent::Extended(static_cast<std::uint8_t>(c.scan)));
        if (c.code < 0) {
            EXPECT_FALSE(k.has_value()) << c.scan;
        } else {
            ASSERT_TRUE(k.has_value()) << c.scan;
            EXPECT_EQ(*k, c.code) << c.scan;
        }
    }
}

TEST(TextHelpers, JustifyStripAndFriends) {
    EXPECT_EQ(ui::LeftJustify("ab", 4, '.'), "ab..");
    // Both side justifiers keep the first characters of a text that is too long; only centring
    // keeps the middle.
    EXPECT_EQ(ui::LeftJustify("abcdef", 4), "abcd");
    EXPECT_EQ(ui::RightJustify("ab", 4, '.'), "..ab");
    EXPECT_EQ(ui::RightJustify("abcdef", 4), "abcd");
    EXPECT_EQ(ui::CentreJustify("ab", 5, '.'), ".ab..");
    EXPECT_EQ(ui::CentreJustify("abcdefgh", 4), "cdef");  // from (8 - 4) div 2 + 1
    EXPECT_EQ(ui::RepeatChar(3, 'x'), "xxx");
    // A count of 81 yields a single character, not a cut-off run.
    EXPECT_EQ(ui::RepeatChar(81, 'x'), "x");
    EXPECT_EQ(ui::Strip('L', ' ', "  a b  "), "a b  ");
    EXPECT_EQ(ui::Strip('R', ' ', "  a b  "), "  a b");
    EXPECT_EQ(ui::Strip('b', ' ', "  a b  "), "a b");
    EXPECT_EQ(ui::Strip('A', ' ', "  a b  "), "ab");
    EXPECT_EQ(ui::Strip('B', ' ', "   "), "");
    // Positions count from 1, which leaves 0 to mean not found.
    EXPECT_EQ(ui::FirstCapital("sOrt"), 2);
    EXPECT_EQ(ui::FirstCapital("abc"), 0);
    EXPECT_EQ(ui::LastCharPos('\\', "C:\\A\\B"), 5);
    EXPECT_EQ(ui::TextToInt(" 42"), 42);
    EXPECT_EQ(ui::TextToInt("$ff"), 255);
    EXPECT_EQ(ui::TextToInt("-7"), -7);
    // Trailing junk, empty text and a value one past the 32-bit maximum all give 0, so callers
    // cannot tell them from a real zero.
    EXPECT_EQ(ui::TextToInt("12a"), 0);
    EXPECT_EQ(ui::TextToInt(""), 0);
    EXPECT_EQ(ui::TextToInt("2147483648"), 0);
    EXPECT_EQ(ui::DigitsOnly("25/12/90"), "251290");
    EXPECT_EQ(ui::FileNamePart("C:\\DATA\\ADDR.TXT"), "ADDR");
    EXPECT_EQ(ui::FileExtPart("C:\\DATA\\ADDR.TEXT"), "TEX");
    // A trailing dot gives "." while no dot gives an empty text, and dots in the directory part do
    // not count.
    EXPECT_EQ(ui::FileExtPart("ADDR."), ".");
    EXPECT_EQ(ui::FileExtPart("..\\ADDR"), "");
}

TEST_F(ScreenTest, DateAndTimeTexts) {
    EXPECT_EQ(ui::TodayText(tk), "Sunday March 3, 1991");
    struct Case {
        int h, m, s;
        const char* text;
    };
    // Hour 0 stays 0 and 12 stays 12. From 13 on, 12 is subtracted and the hour padded to two
    // places, so 13 gives " 1", yet a morning 9 gets no padding.
    for (Case c : {Case{0, 5, 9, "0:05:09 a.m."}, Case{9, 0, 0, "9:00:00 a.m."},
                   Case{11, 59, 59, "11:59:59 a.m."}, Case{12, 0, 0, "12:00:00 p.m."},
                   Case{13, 1, 2, " 1:01:02 p.m."}, Case{23, 10, 0, "11:10:00 p.m."}}) {
        fx.machine.clock.now.hour = c.h;
        fx.machine.clock.now.minute = c.m;
        fx.machine.clock.now.second = c.s;
        EXPECT_EQ(ui::TimeText(tk), c.text);
    }
}

}  // namespace
