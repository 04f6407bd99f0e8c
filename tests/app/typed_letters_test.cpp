// Letters of the upper half of the code page, typed as a UTF-8 terminal sends
// them, through the whole program: kept in every text field of the record
// editor and saved as code page 437 bytes; and never taken for the extended
// keys that share their numbers (ö is 148 like Alt-T, á 160 like Alt-D, ä 132
// like the right mouse button).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/record_table.h"
#include "model/settings.h"
#include "platform/key_source.h"
#include "support/program_fixture.h"
#include "ui/keyboard.h"
#include "ui/types.h"

using testing_support::ProgramFixture;
namespace key = ui::key;

namespace {

struct Name {
    const char* utf8;
    std::string cp437;  // as a '*' field keeps it
    std::string upper;  // as a '!' field keeps it: in capitals, ü as Ü
};

// ø is not in code page 437: it is refused, and the rest is kept. â has no
// capital in the code page and stays.
const Name Names[] = {
    {"Müller", "M\x81ller", "M\x9ALLER"},
    {"José Peña",
     "Jos\x82 Pe\xA4"
     "a",
     "JOS\x90 PE\xA5"
     "A"},
    {"Françoise", "Fran\x87oise", "FRAN\x80OISE"},
    {"Ærø", "\x92r", "\x92R"},
    {"Château", "Ch\x83teau", "CH\x83TEAU"},
};

struct TextField {
    int id;                     // the field's number in the form: reached with id - 1 Tabs
    std::size_t offset, width;  // in the data line
    bool capitals;
};
// The two Information lines are stored joined: with the first empty, the
// second's text begins the field.
const TextField Fields[] = {
    {1, 0, 40, false},  {2, 40, 40, false}, {3, 80, 40, false},   {4, 120, 40, true},
    {5, 160, 40, true}, {6, 200, 10, true}, {11, 249, 50, false}, {12, 249, 50, false},
};

std::string Padded(const std::string& s, std::size_t width) {
    return s + std::string(width - s.size(), ' ');
}

// No typed character, of any code, has the KeyCode of an extended key or a
// mouse event.
TEST(TypedLetters, NoCharacterHasTheNumberOfAKey) {
    std::vector<ui::KeyCode> keys;
    for (int scan = 0; scan < 256; ++scan) {
        if (auto k = ui::MapInput(platform::InputEvent::Extended(static_cast<std::uint8_t>(scan))))
            keys.push_back(*k);
    }
    for (int m = 0; m <= static_cast<int>(platform::MouseEvent::LeftButton); ++m) {
        keys.push_back(
            *ui::MapInput(platform::InputEvent::Mouse(static_cast<platform::MouseEvent>(m))));
    }
    ASSERT_GT(keys.size(), 100u);
    for (int ch = 1; ch < 256; ++ch) {
        const auto k = ui::MapInput(platform::InputEvent::Key(static_cast<std::uint8_t>(ch)));
        ASSERT_TRUE(k) << ch;
        EXPECT_TRUE(ui::IsCharKey(*k)) << ch;
        EXPECT_EQ(ui::KeyChar(*k), ch);
        for (ui::KeyCode key : keys) EXPECT_NE(*k, key) << ch;
    }
    const auto foreign = ui::MapInput(platform::InputEvent::Foreign());
    ASSERT_TRUE(foreign);
    for (ui::KeyCode key : keys) EXPECT_NE(*foreign, key);
    for (ui::KeyCode key : keys) EXPECT_FALSE(ui::IsCharKey(key)) << key;
}

TEST(TypedLetters, EveryTextFieldOfTheRecordKeepsAndSavesThem) {
    for (const Name& name : Names) {
        for (const TextField& field : Fields) {
            ProgramFixture fx;
            fx.Keys({key::F3});
            for (int i = 1; i < field.id; ++i) fx.Keys({key::Tab});
            fx.TypeUtf8(name.utf8);
            fx.Keys({key::F10, key::F10, 'y', 'y'});
            const auto outcome = fx.Run();
            const std::string where =
                std::string(name.utf8) + " in field " + std::to_string(field.id);
            ASSERT_TRUE(outcome.ended) << where << "\n" << fx.ScreenText();
            EXPECT_EQ(outcome.exitCode, 0) << where;
            const std::string data = fx.DataFile();
            ASSERT_GE(data.size(), 350u) << where;
            const std::string& kept = field.capitals ? name.upper : name.cp437;
            EXPECT_EQ(data.substr(field.offset, field.width), Padded(kept, field.width)) << where;
        }
    }
}

// The main screen with two records, waiting for its next key.
class LettersOnTheMainScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.Keys({key::F3});
        fx.Type("Abbot");
        fx.Keys({key::F10, key::F3});
        fx.Type("Brown");
        fx.Keys({key::F10, key::Home});
        ASSERT_FALSE(fx.Run().ended);
        ASSERT_EQ(fx.session().book.RecordCount, 2);
        before = fx.ScreenText();
    }
    int Beeps() const {
        int n = 0;
        for (const auto& s : fx.machine.speaker.sounds)
            n += !s.tones.empty() && s.tones[0].hz == 750;
        return n;
    }
    ProgramFixture fx;
    std::string before;
};

TEST_F(LettersOnTheMainScreen, DoNothingThere) {
    fx.TypeUtf8("öáäÖÁÄ");
    ASSERT_EQ(fx.machine.keyboard.events.size(), 6u);
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(fx.session().book.RecordCount, 2);
    EXPECT_EQ(fx.session().book.TaggedCount, 0);
    EXPECT_EQ(fx.session().book.CurrentIndex, 1);
    EXPECT_EQ(fx.ScreenText(), before);
}

// Inside tmux or screen, where Alt may come as its letter with the eighth
// bit set, the first such letter on the main screen whose Alt key has a
// command is told of in a window, once; nothing else is done with it, and
// letters whose Alt key does nothing, or any letter outside a multiplexer,
// say nothing.
TEST(TypedLetters, ThroughAMultiplexerAnAltLetterOnTheMainScreenIsToldOf) {
    struct Case {
        const char* multiplexer;
        const char* typed;
        const char* told;  // nullptr: nothing
    };
    const Case cases[] = {
        {"tmux", "ä",
         " Alt-D came as \"\x84\" through tmux: see velt(1); the menus (F2) have it too "},
        {"screen", "Ä", " Alt-D came as \"\x8E\" through screen: see velt(1)"},
        {"tmux", "á", " Alt-A came as \"\xA0\" through tmux"},
        {"tmux", "ö", nullptr},  // Alt-V has no command
        {"", "ä", nullptr},
    };
    for (const Case& c : cases) {
        ProgramFixture letters;
        letters.machine.machine.multiplexer = c.multiplexer;
        letters.TypeUtf8(c.typed);
        ASSERT_FALSE(letters.Run().ended) << c.typed;
        const std::string screen = letters.ScreenText();
        const std::string where = std::string(c.multiplexer) + " " + c.typed;
        if (c.told) {
            EXPECT_NE(screen.find(c.told), std::string::npos) << where << "\n" << screen;
        } else {
            EXPECT_EQ(screen.find(" came as "), std::string::npos) << where << "\n" << screen;
        }
    }
}

// Told once: after the window is closed, the same letter does nothing.
TEST_F(LettersOnTheMainScreen, ThroughAMultiplexerAreToldOfOnce) {
    fx.machine.machine.multiplexer = "tmux";
    fx.TypeUtf8("ä");
    fx.Keys({key::Escape});
    fx.TypeUtf8("á");
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(fx.ScreenText(), before);
    EXPECT_EQ(fx.session().book.RecordCount, 2);
}

TEST_F(LettersOnTheMainScreen, DoNothingInAMenu) {
    fx.Keys({key::F2});
    ASSERT_FALSE(fx.Continue().ended);
    const std::string menu = fx.ScreenText();
    ASSERT_NE(menu, before);
    fx.TypeUtf8("öáä");
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(fx.ScreenText(), menu);  // still open, the same pick lit
    EXPECT_EQ(fx.session().book.RecordCount, 2);
    EXPECT_EQ(fx.session().book.TaggedCount, 0);
}

TEST_F(LettersOnTheMainScreen, AreTypedInAFormOrBeepedAt) {
    // The Telephone field takes digits only: there the letters beep and do
    // nothing else; in Name they are typed. The form stays open throughout.
    fx.Keys({key::F4});
    fx.Keys({key::Tab, key::Tab, key::Tab, key::Tab, key::Tab, key::Tab});
    const int beepsBefore = Beeps();
    fx.TypeUtf8("öáä");
    fx.Keys({key::ShiftTab, key::ShiftTab, key::ShiftTab, key::ShiftTab, key::ShiftTab,
             key::ShiftTab, key::End});
    fx.TypeUtf8("öáä€");
    fx.Keys({key::F10});
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(Beeps() - beepsBefore, 4);  // three in Telephone, € in Name
    ASSERT_EQ(fx.session().book.RecordCount, 2);
    EXPECT_EQ(fx.session().book.RecordTable[1]->Name, "Abbot\x94\xA0\x84");
    EXPECT_EQ(fx.session().book.RecordTable[1]->Telephone, "");
    EXPECT_EQ(fx.session().book.TaggedCount, 0);
}

}  // namespace
