// The line reader's editing keys, kept apart from the drawing so that what a
// key does to the text and the cursor can be followed on its own.
#include <algorithm>

#include "ui/reader_line.h"

namespace ui {

namespace {

bool Accepts(LineEdit::Kind kind, KeyCode key) {
    if (kind == LineEdit::Kind::Digits) return key >= '0' && key <= '9';
    return IsPrintableKey(key);
}

}  // namespace

LineEdit::LineEdit(Kind kind, int width, std::string_view text)
    : kind(kind), width(std::clamp(width, 1, 80)), text(text.substr(0, this->width)) {}

void LineEdit::Start(bool cursorAtStart, bool insertMode) {
    insert = insertMode;
    // After the text, but a full field has no position after it: the cursor
    // then stands on the last character.
    cursor = cursorAtStart ? 1 : std::min(static_cast<int>(text.size()) + 1, width);
}

LineEdit::Outcome LineEdit::Apply(KeyCode key, const ReaderSettingsRecord& settings) {
    const int length = static_cast<int>(text.size());
    if (key == key::Enter || std::find(settings.ExitKeys.begin(), settings.ExitKeys.end(), key) !=
                                 settings.ExitKeys.end()) {
        return Outcome::Stored;
    }
    switch (key) {
        case key::Escape:
            return settings.EscAllowed ? Outcome::Escaped : Outcome::Refused;
        case key::Backspace:
            if (cursor > 1) {
                --cursor;
                if (cursor <= length) text.erase(cursor - 1, 1);
            }
            return Outcome::Going;
        case key::Del:
            if (cursor <= length) text.erase(cursor - 1, 1);
            return Outcome::Going;
        case key::Left:
        case key::MouseLeft:
            if (cursor > 1) --cursor;
            return Outcome::Going;
        case key::Right:
        case key::MouseRight:
            if (cursor <= length && cursor < width) ++cursor;
            return Outcome::Going;
        case key::Home:
            cursor = 1;
            return Outcome::Going;
        case key::End:
            cursor = std::min(length + 1, width);
            return Outcome::Going;
        case key::Ins:
            insert = !insert;
            return Outcome::Going;
        case key::AltD:
            text.clear();
            cursor = 1;
            return Outcome::Going;
        case key::MouseUp:
        case key::MouseDown:
            return Outcome::Going;
        default:
            break;
    }
    if (!Accepts(kind, key)) return Outcome::Refused;

    if (settings.EraseOnFirstKey && !typed) {
        text.clear();
        cursor = 1;
    }
    typed = true;
    const char ch = static_cast<char>(KeyChar(key));
    if (insert) {
        // A full field takes nothing more, and says nothing about it.
        if (static_cast<int>(text.size()) >= width) return Outcome::Going;
        text.insert(text.begin() + (cursor - 1), ch);
    } else if (cursor <= static_cast<int>(text.size())) {
        text[cursor - 1] = ch;
    } else {
        text.push_back(ch);
    }
    if (cursor < width) ++cursor;
    return Outcome::Going;
}

}  // namespace ui
