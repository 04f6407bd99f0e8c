/*
 * Asks for one text or one 16-bit number on a screen row. Read_String and Read_Number both lay the
 * call out with LayOutReader, draw the window and prompt, and let RunEdit pass keys to a LineEdit
 * until one stores or escapes; only then is the caller's variable given the edited value.
 * ReaderSettings is shared by all of this and read afresh while input runs. The cursor is put back
 * at the end, but a window stays open for the caller to close.
 */
#include "ui/reader_line.h"

#include <algorithm>
#include <cstdint>

#include "platform/machine.h"
#include "platform/speaker.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace ui {

ReaderSettingsRecord ReaderSettings;

namespace {

void ReaderBeep() {
    if (!ReaderSettings.Beep) return;
    platform::Speaker* speaker = platform::TheMachine().speaker;
    static constexpr platform::Tone beep[] = {{500, 50}};
    if (speaker) speaker->Play(beep, true);
}

// The cursor goes by screen position: the callers' viewport may be anywhere.
void PlaceCursor(int x, int y, bool insert) {
    // The shape is set before the cursor is read, so the record written back carries the new shape
    // and only the position is replaced.
    insert ? CursorHalf() : CursorOn();
    CursorInfo cursor = GetCursor();
    cursor.x = x;
    cursor.y = y;
    SetCursorInfo(cursor);
}

void DrawField(const ReaderLayout& layout, std::string_view text, bool rightAligned = false) {
    const char pad = static_cast<char>(ReaderSettings.PadChar);
    std::string shown =
        rightAligned ? RightJustify(text, layout.width, pad) : LeftJustify(text, layout.width, pad);
    WriteAt(layout.fieldX, layout.fieldY, ReaderSettings.FieldFg, ReaderSettings.FieldBg, shown);
}

// The window goes first because a prompt marked "^" or "_" is written over its frame.
void DrawFrame(const ReaderLayout& layout, int windowStyle) {
    if (layout.hasWindow) {
        // A window that cannot open leaves the screen as it is; the prompt
        // and the field are read all the same.
        OpenWindow(layout.windowX1, layout.windowY1, layout.windowX2, layout.windowY2,
                   ReaderSettings.WindowFg, ReaderSettings.WindowBg, windowStyle);
    }
    WriteAt(layout.promptX, layout.promptY, ReaderSettings.PromptFg, ReaderSettings.PromptBg,
            layout.promptText);
}

// Redraws the whole field before each key, so LineEdit never has to draw. A refused key beeps and
// input goes on; only Stored and Escaped leave the loop, and LastKey then lets the program see
// which key it was.
LineEdit::Outcome RunEdit(LineEdit& edit, const ReaderLayout& layout) {
    for (;;) {
        DrawField(layout, edit.text);
        PlaceCursor(layout.fieldX + edit.cursor - 1, layout.fieldY, edit.insert);
        const KeyCode key = ReadKey();
        const LineEdit::Outcome outcome = edit.Apply(key, ReaderSettings);
        if (outcome == LineEdit::Outcome::Refused) ReaderBeep();
        if (outcome == LineEdit::Outcome::Stored || outcome == LineEdit::Outcome::Escaped) {
            ReaderSettings.LastKey = key;
            return outcome;
        }
    }
}

// With BlankZero on, 0 becomes an empty text, which Read_Number turns back into "keep the old
// value" while AcceptEmpty is on.
std::string NumberText(std::uint16_t value) {
    if (value == 0 && ReaderSettings.BlankZero) return {};
    return std::to_string(value);
}

int MessageRowFor(const ReaderLayout& layout) {
    if (ReaderSettings.MessageRow >= 1 && ReaderSettings.MessageRow <= ScreenRows) {
        return ReaderSettings.MessageRow;
    }
    return layout.fieldY == ScreenRows ? ScreenRows - 1 : layout.fieldY + 1;
}

// The field holds digits only; a value too long for 16 bits is simply out of
// every range.
std::uint32_t DigitsValue(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Stopping here keeps a long field from wrapping round into the range: value is at most
        // 1048575 before each step, so value * 10 + 9 fits 32 bits. "99999" comes back as 99999,
        // which is already above any 16-bit maximum.
        if (value > 0xFFFFFu) return 0xFFFFFu;
    }
    return value;
}

}  // namespace

// Replaces the whole record, exit keys and LastKey included, so it must run before
// SetReaderColours or the values set there are lost.
void Init_Reader() {
    ReaderSettings = ReaderSettingsRecord{};
    if (VideoMode() == 7) ReaderSettings.MessageFg = 15;
}

void SetReaderColours(bool monochrome) {
    ReaderSettingsRecord& s = ReaderSettings;
    if (monochrome) {
        s.WindowFg = 15, s.WindowBg = 0;
        s.PromptFg = 15, s.PromptBg = 0;
        s.FieldFg = 15, s.FieldBg = 0;
        s.MessageFg = 0, s.MessageBg = 15;
    } else {
        s.WindowFg = 15, s.WindowBg = 1;
        s.PromptFg = 15, s.PromptBg = 1;
        s.FieldFg = 15, s.FieldBg = 1;
        s.MessageFg = 15, s.MessageBg = 5;
    }
    s.MessageRow = 24;
    s.EscAllowed = true;
    s.Beep = true;
    s.AcceptEmpty = true;
}

ReaderLayout LayOutReader(int column, int row, int width, std::string_view prompt,
                          int windowStyle) {
    ReaderLayout layout;
    layout.hasWindow = windowStyle > 0;
    layout.width = std::clamp(width, 1, ScreenColumns);
    prompt = prompt.substr(0, ScreenColumns);

    const int top = layout.hasWindow ? row - 1 : row;
    // A window needs the row above the field for its frame, so row 1 is moved to row 2 with a
    // window but kept without one.
    if (top < 1 || top > ScreenRows) row = 2;
    if (column < 1) column = 2;

    // The mark counts only with a window and some text after it; otherwise it stays in the prompt
    // as an ordinary character.
    const bool onBorder =
        layout.hasWindow && prompt.size() >= 2 && (prompt[0] == '^' || prompt[0] == '_');
    layout.promptText = std::string(onBorder ? prompt.substr(1) : prompt);
    const int L = static_cast<int>(layout.promptText.size());

    // What is drawn must end on column 80 at the latest: the right frame with
    // a window, the field's last position without one.
    int right;
    if (onBorder) {
        right = column + std::max(L, layout.width) + 1;
    } else {
        const int W = layout.width + L + 1;
        right = layout.hasWindow ? column + W : column + W - 2;
    }
    if (right > ScreenColumns) {
        // Moves left by the overhang, but never past column 1. Without a window, column 70, a
        // prompt of 6 and a width of 10 end on 85; the shift of 5 gives column 65, with the field
        // on 71 to 80.
        const int shift = std::min(right - ScreenColumns, column - 1);
        column -= shift;
        right -= shift;
    }

    layout.fieldY = row;
    if (layout.hasWindow) {
        layout.windowX1 = column;
        layout.windowY1 = row - 1;
        layout.windowX2 = right;
        layout.windowY2 = row + 1;
    }
    if (onBorder) {
        layout.fieldX = column + 1;
        if (prompt[0] == '^') {
            layout.promptX = column + 1;
            layout.promptY = row - 1;
        } else {
            // Ends the prompt just left of the bottom right corner: with right at 31 and 5
            // characters it covers 26 to 30.
            layout.promptX = right - L;
            layout.promptY = row + 1;
        }
    } else if (layout.hasWindow) {
        layout.promptX = column + 1;
        layout.promptY = row;
        layout.fieldX = column + L + 1;
    } else {
        layout.promptX = column;
        layout.promptY = row;
        layout.fieldX = column + L;
    }
    return layout;
}

void Read_String(int column, int row, int width, std::string_view prompt, int windowStyle,
                 std::string& variable) {
    const CursorInfo cursor = GetCursor();
    const ReaderLayout layout = LayOutReader(column, row, width, prompt, windowStyle);
    DrawFrame(layout, windowStyle);

    LineEdit edit(LineEdit::Kind::Text, layout.width, variable);
    edit.Start(ReaderSettings.CursorAtStart, ReaderSettings.StartInInsert);
    // The edit works on its own copy, cut to the width. Storing therefore shortens a longer
    // variable even if nothing was typed, while ESC keeps it at full length.
    if (RunEdit(edit, layout) == LineEdit::Outcome::Stored) variable = edit.text;

    DrawField(layout, std::string_view(variable).substr(0, layout.width));
    SetCursorInfo(cursor);
}

void Read_Number(int column, int row, int width, std::string_view prompt, int windowStyle,
                 std::uint16_t& variable, std::uint16_t minimum, std::uint16_t maximum) {
    if (maximum == 0) maximum = 65535;
    if (minimum >= maximum) minimum = 0;
    // This happens before any key is read, so it holds even after ESC: a 3 with a range of 10 to
    // 20 leaves as 10.
    if (variable < minimum || variable > maximum) variable = minimum;

    const CursorInfo cursor = GetCursor();
    const ReaderLayout layout = LayOutReader(column, row, width, prompt, windowStyle);
    DrawFrame(layout, windowStyle);
    const int messageRow = MessageRowFor(layout);

    // Built once, outside the loop, so a rejected entry is still there to correct. Its typed flag
    // also survives, so EraseOnFirstKey does not wipe that entry on the next round; Start resets
    // only the cursor and the insert mode.
    LineEdit edit(LineEdit::Kind::Digits, layout.width, NumberText(variable));
    for (;;) {
        edit.Start(ReaderSettings.CursorAtStart, ReaderSettings.StartInInsert);
        if (RunEdit(edit, layout) == LineEdit::Outcome::Escaped) break;
        if (edit.text.empty() && ReaderSettings.AcceptEmpty) break;

        std::string message;
        const std::uint32_t value = DigitsValue(edit.text);
        // Tested before the range because DigitsValue gives 0 for an empty text, which would pass
        // whenever the minimum is 0.
        if (edit.text.empty()) {
            message = "Invalid number - press any key to resume";
        } else if (value < minimum || value > maximum) {
            message = "Error value must be in the range " + std::to_string(minimum) + " to " +
                      std::to_string(maximum) + " - press any key to resume";
            message.resize(std::min<std::size_t>(message.size(), ScreenColumns));
        } else {
            variable = static_cast<std::uint16_t>(value);
            break;
        }
        ReaderBeep();
        const KeyCode answer =
            LineMessage(1, messageRow, ReaderSettings.MessageFg, ReaderSettings.MessageBg,
                        CentreJustify(message, ScreenColumns));
        // ESC at the message does not end the input; it swaps the rejected text for the variable's
        // current value and editing resumes. Any other key keeps the rejected text.
        if (answer == key::Escape) {
            edit.text = NumberText(variable).substr(0, layout.width);
        }
    }

    DrawField(layout, NumberText(variable).substr(0, layout.width), ReaderSettings.NumbersRight);
    SetCursorInfo(cursor);
}

}  // namespace ui
