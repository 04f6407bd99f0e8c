#include "ui/reader_line.h"

#include <algorithm>
#include <cstdint>

#include "platform/speaker.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace ui {

namespace {

void ReaderBeep(Toolkit& tk) {
    if (!tk.ReaderSettings.Beep) return;
    platform::Speaker* speaker = tk.machine.speaker;
    static constexpr platform::Tone beep[] = {{500, 50}};
    if (speaker) speaker->Play(beep, true);
}

// The cursor goes by screen position: the callers' viewport may be anywhere.
void PlaceCursor(Toolkit& tk, int x, int y, bool insert) {
    insert ? CursorHalf(tk) : CursorOn(tk);
    CursorInfo cursor = GetCursor(tk);
    cursor.x = x;
    cursor.y = y;
    SetCursorInfo(tk, cursor);
}

void DrawField(Toolkit& tk, const ReaderLayout& layout, std::string_view text,
               bool rightAligned = false) {
    const char pad = static_cast<char>(tk.ReaderSettings.PadChar);
    std::string shown =
        rightAligned ? RightJustify(text, layout.width, pad) : LeftJustify(text, layout.width, pad);
    WriteAt(tk, layout.fieldX, layout.fieldY, tk.ReaderSettings.FieldFg, tk.ReaderSettings.FieldBg,
            shown);
}

void DrawFrame(Toolkit& tk, const ReaderLayout& layout, int windowStyle) {
    if (layout.hasWindow) {
        // A window that cannot open leaves the screen as it is; the prompt
        // and the field are read all the same.
        OpenWindow(tk, layout.windowX1, layout.windowY1, layout.windowX2, layout.windowY2,
                   tk.ReaderSettings.WindowFg, tk.ReaderSettings.WindowBg, windowStyle);
    }
    WriteAt(tk, layout.promptX, layout.promptY, tk.ReaderSettings.PromptFg,
            tk.ReaderSettings.PromptBg, layout.promptText);
}

LineEdit::Outcome RunEdit(Toolkit& tk, LineEdit& edit, const ReaderLayout& layout) {
    for (;;) {
        DrawField(tk, layout, edit.text);
        PlaceCursor(tk, layout.fieldX + edit.cursor - 1, layout.fieldY, edit.insert);
        const KeyCode key = ReadKey(tk);
        const LineEdit::Outcome outcome = edit.Apply(key, tk.ReaderSettings);
        if (outcome == LineEdit::Outcome::Refused) ReaderBeep(tk);
        if (outcome == LineEdit::Outcome::Stored || outcome == LineEdit::Outcome::Escaped) {
            tk.ReaderSettings.LastKey = key;
            return outcome;
        }
    }
}

std::string NumberText(Toolkit& tk, std::uint16_t value) {
    if (value == 0 && tk.ReaderSettings.BlankZero) return {};
    return std::to_string(value);
}

int MessageRowFor(Toolkit& tk, const ReaderLayout& layout) {
    if (tk.ReaderSettings.MessageRow >= 1 && tk.ReaderSettings.MessageRow <= ScreenRows) {
        return tk.ReaderSettings.MessageRow;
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

void Init_Reader(Toolkit& tk) {
    tk.ReaderSettings = ReaderSettingsRecord{};
    if (VideoMode(tk) == 7) tk.ReaderSettings.MessageFg = 15;
}

void SetReaderColours(Toolkit& tk, bool monochrome) {
    ReaderSettingsRecord& s = tk.ReaderSettings;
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

void Read_String(Toolkit& tk, int column, int row, int width, std::string_view prompt,
                 int windowStyle, std::string& variable) {
    const CursorInfo cursor = GetCursor(tk);
    const ReaderLayout layout = LayOutReader(column, row, width, prompt, windowStyle);
    DrawFrame(tk, layout, windowStyle);

    LineEdit edit(LineEdit::Kind::Text, layout.width, variable);
    edit.Start(tk.ReaderSettings.CursorAtStart, tk.ReaderSettings.StartInInsert);
    if (RunEdit(tk, edit, layout) == LineEdit::Outcome::Stored) variable = edit.text;

    DrawField(tk, layout, std::string_view(variable).substr(0, layout.width));
    SetCursorInfo(tk, cursor);
}

void Read_Number(Toolkit& tk, int column, int row, int width, std::string_view prompt,
                 int windowStyle, std::uint16_t& variable, std::uint16_t minimum,
                 std::uint16_t maximum) {
    if (maximum == 0) maximum = 65535;
    if (minimum >= maximum) minimum = 0;
    if (variable < minimum || variable > maximum) variable = minimum;

    const CursorInfo cursor = GetCursor(tk);
    const ReaderLayout layout = LayOutReader(column, row, width, prompt, windowStyle);
    DrawFrame(tk, layout, windowStyle);
    const int messageRow = MessageRowFor(tk, layout);

    LineEdit edit(LineEdit::Kind::Digits, layout.width, NumberText(tk, variable));
    for (;;) {
        edit.Start(tk.ReaderSettings.CursorAtStart, tk.ReaderSettings.StartInInsert);
        if (RunEdit(tk, edit, layout) == LineEdit::Outcome::Escaped) break;
        if (edit.text.empty() && tk.ReaderSettings.AcceptEmpty) break;

        std::string message;
        const std::uint32_t value = DigitsValue(edit.text);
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
        ReaderBeep(tk);
        const KeyCode answer =
            LineMessage(tk, 1, messageRow, tk.ReaderSettings.MessageFg, tk.ReaderSettings.MessageBg,
                        CentreJustify(message, ScreenColumns));
        if (answer == key::Escape) {
            edit.text = NumberText(tk, variable).substr(0, layout.width);
        }
    }

    DrawField(tk, layout, NumberText(tk, variable).substr(0, layout.width),
              tk.ReaderSettings.NumbersRight);
    SetCursorInfo(tk, cursor);
}

}  // namespace ui
