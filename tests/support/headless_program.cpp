/*
 * Gives tests a scratch directory, a way to queue keys on a headless machine, and the 80 by 25
 * grid as text. Codes, typed bytes and UTF-8 become input events that wait in the keyboard's list
 * until something reads them. Text is addressed by 1-based column and row, on the live screen or
 * in copies kept while a command ran.
 */
#include "support/headless_program.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/linux_keys.h"
#include "platform/machine.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/toolkit.h"

namespace testing_support {

TempDir::TempDir() {
    // create_directory gives false when the name is already there, so a clash leads to another
    // random name and an existing folder is not taken over.
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velt-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor. Owner rights come
    // back first, since entries of a directory without them could not be removed.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + std::string(name));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

platform::InputEvent EventFor(ui::KeyCode key) {
    using platform::InputEvent;
    using platform::MouseEvent;
    // The mouse codes go first: as 128 to 133 they would otherwise reach the last line as scan
    // codes 0 to 5.
    switch (key) {
        case ui::key::MouseUp:
            return InputEvent::Mouse(MouseEvent::MovedUp);
        case ui::key::MouseDown:
            return InputEvent::Mouse(MouseEvent::MovedDown);
        case ui::key::MouseLeft:
            return InputEvent::Mouse(MouseEvent::MovedLeft);
        case ui::key::MouseRight:
            return InputEvent::Mouse(MouseEvent::MovedRight);
        case ui::key::MouseRightButton:
            return InputEvent::Mouse(MouseEvent::RightButton);
        case ui::key::MouseLeftButton:
            return InputEvent::Mouse(MouseEvent::LeftButton);
        default:
            break;
    }
    if (key == ui::key::Foreign) return InputEvent::Foreign();
    if (ui::IsCharKey(key)) return InputEvent::Key(ui::KeyChar(key));
    // 134..142 come from scan codes 128..136 (scan + 6); the rest are 128 + scan.
    if (key >= 134 && key <= 142) {
        // Key 134 gives scan 128 and key 142 gives 136; the plain rule would make them 6 and 14.
        return InputEvent::Extended(static_cast<std::uint8_t>(key - 6));
    }
    return InputEvent::Extended(static_cast<std::uint8_t>(key - 128));
}

HeadlessFixture::HeadlessFixture() : machine(dir.Path().string()), toolkit(machine.machine) {}

void HeadlessFixture::Keys(std::initializer_list<ui::KeyCode> keys) {
    for (ui::KeyCode k : keys) Key(k);
}

void HeadlessFixture::Key(ui::KeyCode key) {
    machine.keyboard.events.push_back(EventFor(key));
}

void HeadlessFixture::Type(std::string_view text) {
    // The cast keeps a byte such as 0x81 at 129 where char is signed.
    for (char c : text) Key(ui::CharKey(static_cast<std::uint8_t>(c)));
}

void HeadlessFixture::TypeUtf8(std::string_view utf8) {
    platform::InputDecoder decoder;
    std::vector<platform::InputEvent> events;
    decoder.Feed(utf8, events);
    decoder.Flush(events);
    for (const platform::InputEvent& e : events) machine.keyboard.events.push_back(e);
}

std::string HeadlessFixture::Row(int y, int from, int to) const {
    std::string s;
    for (int x = from; x <= to; ++x) s += static_cast<char>(machine.machine.screen.at(x, y).ch);
    return s;
}

platform::Cell HeadlessFixture::At(int x, int y) const {
    return machine.machine.screen.at(x, y);
}

std::string HeadlessFixture::ScreenText() const {
    std::string s;
    for (int y = 1; y <= 25; ++y) {
        s += Row(y);
        if (y < 25) s += '\n';
    }
    return s;
}

std::string ScreenNow(const platform::Screen& s) {
    std::string text;
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) text += static_cast<char>(s.at(x, y).ch);
        text += '\n';
    }
    return text;
}

std::string TextAt(const std::string& screen, int x, int y, std::size_t length) {
    // A row takes 81 places, its 80 columns and a newline: column 5 of row 3 starts at 2 * 81 + 4
    // = 166.
    return screen.substr(static_cast<std::size_t>((y - 1) * 81 + (x - 1)), length);
}

void ScreensAtKeys::WatchScreens(ui::Toolkit& tk) {
    // The hook refers to this object and the toolkit, so both must outlive its use.
    tk.KeyPressedHook = [this, &tk](ui::KeyCode&) {
        shown.push_back(ScreenNow(tk.machine.screen));
    };
}

bool ScreensAtKeys::Shown(int x, int y, std::string_view text) const {
    for (const std::string& s : shown) {
        if (TextAt(s, x, y, text.size()) == text) return true;
    }
    return false;
}

}  // namespace testing_support
