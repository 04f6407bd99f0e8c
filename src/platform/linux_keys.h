// Turning what ncurses reads from a terminal into the machine's keystrokes and
// mouse events. ncurses recognises the key sequences (terminfo plus the extra
// sequences below); everything after that is our own tables, kept free of
// terminal I/O so that it can be fed from a test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// One thing that ncurses handed over: a character (wget_wch answered OK), a
// key code (KEY_CODE_YES), or a mouse report (KEY_MOUSE, then getmouse).
struct CursesInput {
    enum class Kind : std::uint8_t { Char, Key, Mouse };
    Kind kind = Kind::Char;
    std::uint32_t value = 0;    // the character or the key code
    int x = 0;                  // mouse: column, 0-based
    int y = 0;                  // mouse: row, 0-based
    std::uint64_t buttons = 0;  // mouse: the ncurses button state (mmask_t)

    static CursesInput Char(char32_t ch) { return {Kind::Char, ch, 0, 0, 0}; }
    static CursesInput Key(int code) {
        return {Kind::Key, static_cast<std::uint32_t>(code), 0, 0, 0};
    }
    static CursesInput Mouse(int x, int y, std::uint64_t buttons) {
        return {Kind::Mouse, 0, x, y, buttons};
    }
};

// The DOS scan code of a letter's key, either case; 0 for anything else.
std::uint8_t LetterScan(char32_t letter);

// Key sequences that terminals send but that their terminfo entries often leave
// out (the other cursor-key mode, the Linux console's and rxvt's function keys,
// modified arrows). Each is defined in ncurses under the key code
// ExtraKeyCodeBase + its index, unless the terminal already knows it.
struct ExtraSequence {
    std::string_view bytes;
    std::uint8_t scan;
};
constexpr int ExtraKeyCodeBase = 0x6000;
std::span<const ExtraSequence> ExtraSequences();

// Extended terminfo capabilities (ncurses gives them key codes of its own at
// run time) and the scan codes they stand for.
struct ExtendedKeyName {
    const char* capability;
    std::uint8_t scan;
};
std::span<const ExtendedKeyName> ExtendedKeyNames();

class InputDecoder {
  public:
    // A key code that ncurses assigned at run time, standing for an extended
    // key with that scan code.
    void AddKey(int cursesKey, std::uint8_t scan);

    // Decodes one burst: the items that ncurses returned one right after the
    // other, with nothing left to read at its end. ncurses has already waited
    // its escape delay after an ESC, so an ESC followed within the burst by a
    // letter is Alt with that letter (by a digit 1..9, 0: F1..F10, for terminals
    // that keep the function keys for themselves), and an ESC that ends the
    // burst is the Escape key alone.
    void Decode(std::span<const CursesInput> burst, std::vector<InputEvent>& out);

    // Forgets where the pointer was (the next report only sets it).
    void ResetPointer() { havePointer_ = false; }

  private:
    void DecodeOne(const CursesInput& in, std::vector<InputEvent>& out);
    void DecodeMouse(const CursesInput& in, std::vector<InputEvent>& out);
    bool FunctionKey(int code, InputEvent& event) const;

    struct Assigned {
        int code;
        std::uint8_t scan;
    };
    std::vector<Assigned> assigned_;
    bool havePointer_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
};

}  // namespace platform
