// Running the toolkit or the whole program headless in a temporary start
// directory, with keys from a script, and reading the grid cell by cell.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"
#include "ui/toolkit.h"
#include "ui/types.h"

namespace testing_support {

// A fresh temporary directory, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    void Write(std::string_view name, std::string_view bytes) const;
    std::string Read(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

// A headless machine on a temporary start directory, and a toolkit of its
// own on it.
class HeadlessFixture {
  public:
    HeadlessFixture();

    // Queue keys: KeyCodes as the program sees them (ordinary characters,
    // 128 + scan for extended keys, 128-133 for the mouse, ui::CharKey for a
    // character of 128-255).
    void Keys(std::initializer_list<ui::KeyCode> keys);
    void Key(ui::KeyCode key);
    // Each byte a typed character of the code page ("M\x81ller" is Müller).
    void Type(std::string_view text);
    // UTF-8 as a terminal sends it, through the terminal keyboard's decoder:
    // what it makes of each character is queued (nothing for one that the
    // code page lacks).
    void TypeUtf8(std::string_view utf8);

    // The text of a row (1-based), columns from..to.
    std::string Row(int y, int from = 1, int to = 80) const;
    platform::Cell At(int x, int y) const;
    std::string ScreenText() const;  // all 25 rows joined by newlines

    TempDir dir;
    platform::HeadlessMachine machine;
    ui::Toolkit toolkit;
};

// The input event that gives a KeyCode.
platform::InputEvent EventFor(ui::KeyCode key);

// The screen's text, each of its 25 rows ended by a newline: for what holds
// no fixture, such as a printer that watches the screen.
std::string ScreenNow(const platform::Screen& screen);
// The text at column x of row y of a screen that ScreenNow or ScreenText took.
std::string TextAt(const std::string& screen, int x, int y, std::size_t length);

// The screens a command showed on its way, one each time it read a key: for
// the windows and messages that are gone by the time it returns.
class ScreensAtKeys {
  public:
    // From now on, through the toolkit's KeyPressedHook.
    void WatchScreens(ui::Toolkit& tk);
    // Whether any screen kept showed the text at column x of row y.
    bool Shown(int x, int y, std::string_view text) const;

    std::vector<std::string> shown;
};

}  // namespace testing_support
