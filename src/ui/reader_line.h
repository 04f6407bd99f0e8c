// The line reader: one value asked for on one screen row, a prompt and next to
// it an input field of fixed width, optionally inside a framed window. Texts
// and unsigned 16-bit numbers; a number must lie in a range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.h"
#include "ui/types.h"

namespace ui {

// Back to the defaults above (the message colour follows the video mode).
void Init_Reader(Toolkit& tk);

// The values the program gives the reader at start-up: the colours of its
// scheme, messages on row 24, and ESC, the beep and empty numbers allowed.
void SetReaderColours(Toolkit& tk, bool monochrome);

// Shows the prompt and the field holding the variable's text (cut to the
// width) and lets the user edit it. Enter (or an exit key) stores the text,
// ESC leaves the variable as it was. A window style above 0 opens a window,
// which the caller closes with CloseWindow once it has the value.
void Read_String(Toolkit& tk, int column, int row, int width, std::string_view prompt,
                 int windowStyle, std::string& variable);

// The same for a number from minimum to maximum (a maximum of 0 means 65535; a
// minimum not below the maximum becomes 0). An empty field keeps the old value
// while AcceptEmpty is on; a value out of range is reported on the message row
// and edited again.
void Read_Number(Toolkit& tk, int column, int row, int width, std::string_view prompt,
                 int windowStyle, std::uint16_t& variable, std::uint16_t minimum,
                 std::uint16_t maximum);

// Where a call puts its window, prompt and field, after moving it onto the
// screen. The window corners are meaningful only when hasWindow is set.
struct ReaderLayout {
    bool hasWindow = false;
    int windowX1 = 0, windowY1 = 0, windowX2 = 0, windowY2 = 0;
    int promptX = 0, promptY = 0;
    std::string promptText;  // as written, a leading "^" or "_" removed
    int fieldX = 0, fieldY = 0;
    int width = 0;
};
ReaderLayout LayOutReader(int column, int row, int width, std::string_view prompt, int windowStyle);

// The editing of one field, apart from drawing: the text, the cursor position
// (1 to the width) and the insert mode, and what one key does to them.
struct LineEdit {
    enum class Kind { Text, Digits };
    enum class Outcome {
        Going,    // the key was taken (or ignored); input goes on
        Refused,  // the key is not one the field takes: the reader beeps
        Stored,   // Enter or an exit key: the text is to be stored
        Escaped,  // ESC with EscAllowed: nothing stored
    };

    LineEdit(Kind kind, int width, std::string_view text);

    // Cursor and insert mode as a fresh edit starts them.
    void Start(bool cursorAtStart, bool insert);
    Outcome Apply(KeyCode key, const ReaderSettingsRecord& settings);

    Kind kind;
    int width;
    std::string text;
    int cursor = 1;
    bool insert = false;
    bool typed = false;  // a character has been typed since construction
};

}  // namespace ui
