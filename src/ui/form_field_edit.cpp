/*
 * Edits the text of one form field against its picture, without touching the screen. SetPicture
 * records which picture offsets take input; the text is kept apart as a plain run of characters,
 * and Shown lays it back into the picture. The cursor counts input positions from 1, not picture
 * offsets, and stays at most one place past the text and within the capacity. Typing and deleting
 * rely on that range when they index the text or the picture.
 */
#include <algorithm>

#include "ui/form_engine.h"
#include "ui/text.h"

namespace ui {

namespace {

bool IsDigit(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}
bool IsLetter(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The pound sign of code page 437, which the file-name pictures take.
constexpr unsigned char Pound = 156;

// 32-126 and the accented letters and symbols of 128-254 (ü, é, Æ, ñ ...);
// 255 is a blank that shows as nothing, and 127 and below 32 are controls.
bool Printable(unsigned char ch) {
    return (ch >= 32 && ch <= 126) || (ch >= 128 && ch <= 254);
}

bool FileNameChar(unsigned char ch) {
    return IsLetter(ch) || IsDigit(ch) || ch == '$' || ch == '%' || ch == '(' || ch == ')' ||
           ch == '-' || ch == '_' || ch == Pound;
}

}  // namespace

FieldEditor::FieldEditor(std::string picture) {
    SetPicture(std::move(picture));
}

bool FieldEditor::IsPictureChar(char c) {
    switch (c) {
        case '!':
        case '*':
        case '#':
        case '@':
        case 'T':
        case 'P':
        case 'N':
        case 'F':
        case 'S':
        case 'C':
            return true;
        default:
            return false;
    }
}

bool FieldEditor::PictureAccepts(char pictureChar, unsigned char ch) {
    if (!Printable(ch)) return false;
    switch (pictureChar) {
        case '!':
        case '*':
            return true;
        case '#':
            // Each character is judged alone, so 1E-5 can be typed; whether the whole text forms a
            // number is not decided here.
            return IsDigit(ch) || ch == '-' || ch == '.' || ch == 'E' || ch == 'e';
        case '@':
            return IsLetter(ch) || ch == ' ' || ch == ',' || ch == '.' || ch == ':' || ch == ';';
        case 'T':
            return IsDigit(ch) || ch == ' ';
        case 'P':
            return FileNameChar(ch) || ch == '\\';
        case 'N':
            return FileNameChar(ch);
        case 'F':
            return FileNameChar(ch) || ch == '.';
        // No form of the program gives 'S' a character set, and 'C' only
        // marks the width of a choice.
        default:
            return false;
    }
}

// For ##/##/## the input positions are the offsets 0, 1, 3, 4, 6 and 7, the slashes being fixed.
// The offsets must be rebuilt before the text is set again, because the cut and the cursor both
// depend on the new capacity.
void FieldEditor::SetPicture(std::string picture) {
    picture_ = std::move(picture);
    places_.clear();
    for (int i = 0; i < static_cast<int>(picture_.size()); ++i) {
        if (IsPictureChar(picture_[static_cast<std::size_t>(i)])) places_.push_back(i);
    }
    SetText(text_);
}

// A text never holds more than 80 characters, however long the picture.
int FieldEditor::Capacity() const {
    return std::min(InputPositions(), MaxFieldText);
}

int FieldEditor::CursorOffset() const {
    if (places_.empty()) return 0;
    return places_[static_cast<std::size_t>(position_ - 1)];
}

void FieldEditor::SetText(std::string_view text) {
    text_.assign(text.substr(0, static_cast<std::size_t>(Capacity())));
    CursorToEnd();
}

void FieldEditor::CursorToEnd() {
    // A full field has no free place, so the cursor rests on the last character: with 5 positions,
    // 3 characters give 4 and 5 characters give 5. The outer max keeps 1 when the capacity is 0.
    position_ = std::max(1, std::min(static_cast<int>(text_.size()) + 1, Capacity()));
}

void FieldEditor::CursorLeft() {
    if (position_ > 1) --position_;
}

void FieldEditor::CursorRight() {
    if (position_ <= static_cast<int>(text_.size()) && position_ < Capacity()) ++position_;
}

void FieldEditor::CursorHome() {
    position_ = 1;
}

void FieldEditor::Backspace() {
    if (position_ <= 1) return;
    CursorLeft();
    Delete();
}

void FieldEditor::Delete() {
    if (position_ <= static_cast<int>(text_.size())) {
        text_.erase(static_cast<std::size_t>(position_ - 1), 1);
    }
}

void FieldEditor::Erase() {
    text_.clear();
    position_ = 1;
}

FieldEditor::TypeResult FieldEditor::Type(unsigned char ch, bool insertMode, bool clearFirst) {
    if (Capacity() == 0) return TypeResult::Refused;
    char pictureChar = picture_[static_cast<std::size_t>(CursorOffset())];
    if (pictureChar == '!') ch = static_cast<unsigned char>(UpperChar(static_cast<char>(ch)));
    if (!PictureAccepts(pictureChar, ch)) return TypeResult::Refused;
    // Clearing comes after the character is accepted, so a refused key leaves the old text, and
    // before the insert check, so a full field can still be replaced.
    if (clearFirst) Erase();
    auto at = static_cast<std::size_t>(position_ - 1);
    if (insertMode) {
        if (static_cast<int>(text_.size()) >= Capacity()) return TypeResult::Refused;
        text_.insert(at, 1, static_cast<char>(ch));
    } else if (at < text_.size()) {
        text_[at] = static_cast<char>(ch);
    } else {
        text_.push_back(static_cast<char>(ch));
    }
    CursorRight();
    return TypeResult::Typed;
}

std::string FieldEditor::Shown(char pad) const {
    std::string shown = picture_;
    std::size_t next = 0;
    for (int place : places_) {
        // With the text 0112 and the pad -, ##/##/## shows as 01/12/--.
        shown[static_cast<std::size_t>(place)] = next < text_.size() ? text_[next] : pad;
        ++next;
    }
    return shown;
}

}  // namespace ui
