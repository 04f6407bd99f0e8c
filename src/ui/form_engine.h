// The form engine: full-screen entry of several fields at once. The caller
// places fields, binds each to one of its variables with a picture that
// restricts what can be typed, and hands the keyboard to Process_Input until
// the user finishes with F10 or abandons with ESC. A field's text is checked
// and converted into its variable whenever the cursor leaves the field, so the
// variables always hold the last accepted values; callers bind copies and copy
// them back only after a finish.
//
// The usual calling order: Create_Fields; Set_Options where wanted;
// Set_Colours; Add_Field for every ID; one Add_..._Field for every ID;
// Allow_Escape; Set_Beep; SetViewport(1, 1, 80, 25); Process_Input(1); read
// LastFormKey(); Dispose_fields. Each call takes first the toolkit whose form
// store it works on, which the engine makes at its first use.
//
// Programming errors (an operation before Create_Fields, an ID out of range,
// a field placed off the screen, ...) end the program: the error text is shown
// on row 12, the engine waits for a key, then throws platform::ProgramExit
// with exit status 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

struct Toolkit;

constexpr int MaxInputFields = 60;
constexpr int MaxForms = 10;
constexpr int MaxFieldText = 80;
constexpr int MaxChoiceItems = 10;
constexpr int MaxChoiceText = 20;

// The option word.
namespace form_option {
constexpr int EmptyAllowed = 1;     // an empty text passes validation untested
constexpr int ZeroBlank = 2;        // a number variable holding 0 shows as an empty text
constexpr int RightJustified = 4;   // kept, but this engine always enters from the left
constexpr int EraseFirst = 8;       // the first character typed in a field clears it
constexpr int AutoAdvanceBit = 16;  // stored, has no effect
constexpr int EraseAll = 32;        // Alt-E is available
constexpr int Default = EmptyAllowed | ZeroBlank | EraseAll;  // 35
}  // namespace form_option

enum class FieldKind { String, Word, Date, Choice };

// Hook results: 0 nothing; 1 reload the current field from its variable;
// 2 reload every field; 99 as 2, and end the form.
namespace hook_result {
constexpr int Nothing = 0;
constexpr int ReloadField = 1;
constexpr int ReloadAll = 2;
constexpr int EndForm = 99;
}  // namespace hook_result

// (field ID, result): the hook may change the ID to send the cursor elsewhere.
using FieldHook = std::function<void(int& id, int& result)>;
// (key, target ID, result): the hook may change the key, or name another target.
using FormKeyHook = std::function<void(KeyCode& key, int& target, int& result)>;
// Called with the new mode after Ins: true for insert, false for overwrite.
using InsertModeHook = std::function<void(bool insert)>;

void Create_Fields(Toolkit& tk, int maxInputFields);
void Set_Options(Toolkit& tk, int optionWord);
int Options(Toolkit& tk);
void Set_Colours(Toolkit& tk, int activeFg, int activeBg, int fieldFg, int fieldBg, int messageFg,
                 int messageBg);

// up, down, previous, next: the neighbours for the movement keys; 0 means that
// moving that way ends the form.
void Add_Field(Toolkit& tk, int id, int up, int down, int previous, int next, int x, int y);
void Add_String_Field(Toolkit& tk, int id, std::string& variable, std::string picture);
// An empty picture means "#####". Limits of 0 and 0 mean 0 to 65535.
void Add_Word_Field(Toolkit& tk, int id, std::uint16_t& variable, std::string picture,
                    std::uint16_t lower, std::uint16_t upper);
// An empty picture means the format's own ("##/##/##" for DD/MM/YY).
void Add_Date_Field(Toolkit& tk, int id, DateNumber& variable, int format, std::string picture,
                    DateNumber lower, DateNumber upper);
// The variable holds the item number, 1 to count; it changes as soon as the
// user cycles the item with Enter, whether or not the form is then finished.
void Add_Choice_Field(Toolkit& tk, int id, int& variable, std::vector<std::string> items,
                      int count);

void Allow_Escape(Toolkit& tk, bool allowed);
void Set_Beep(Toolkit& tk, bool on);

// Hooks of the current form; an empty function puts the default back.
void Set_Leave_Field_Hook(Toolkit& tk, FieldHook hook);
void Set_Enter_Field_Hook(Toolkit& tk, FieldHook hook);
void Set_Key_Hook(Toolkit& tk, FormKeyHook hook);
void Set_Insert_Hook(Toolkit& tk, InsertModeHook hook);

void Process_Input(Toolkit& tk, int startId);

// The last key the engine handled: 27 or 132 after an abandon, 196 (F10) after
// a finish, or the movement key that led to a neighbour of 0.
KeyCode LastFormKey(Toolkit& tk);

void Dispose_fields(Toolkit& tk);

// The form engine's fatal programming error: shows the text at column 1, row
// 12 in 0 on 7, waits for a key and ends the program with exit status 0.
// The numbers in the text: the count of Error 1, the available and the
// required bytes of Error 2, the field ID of the others.
[[noreturn]] void FormError(Toolkit& tk, int number, long value = 0, long value2 = 0);
std::string FormErrorText(int number, long value = 0, long value2 = 0);

// Puts the whole engine back as it is when the program starts (no form store,
// option word 35, LastFormKey 0). For start-up and tests.
void ResetFormEngine(Toolkit& tk);

// The editing of one field's text, apart from the screen: the picture, the
// text typed into its input positions, the cursor, insert and overwrite.
class FieldEditor {
  public:
    FieldEditor() = default;
    explicit FieldEditor(std::string picture);

    // Whether a picture character accepts a character: only ones of 32-126 and
    // 128-254 are ever taken.
    static bool PictureAccepts(char pictureChar, unsigned char ch);
    static bool IsPictureChar(char c);

    void SetPicture(std::string picture);
    const std::string& Picture() const { return picture_; }
    const std::string& Text() const { return text_; }
    int InputPositions() const { return static_cast<int>(places_.size()); }
    // 1 to the number of input positions.
    int CursorPosition() const { return position_; }
    // Place in the picture (0-based) of the cursor's input position.
    int CursorOffset() const;

    // Replaces the text (cut to the input positions) and puts the cursor at its end.
    void SetText(std::string_view text);
    void CursorToEnd();
    void CursorLeft();
    void CursorRight();
    void CursorHome();
    void Backspace();
    void Delete();
    void Erase();

    enum class TypeResult { Typed, Refused };
    // A printable character at the cursor: '!' capitalises, the picture
    // character decides, insert mode refuses when the field is full.
    // clearFirst empties the field first (only once the character is accepted).
    TypeResult Type(unsigned char ch, bool insertMode, bool clearFirst = false);

    // The text laid into the picture: each picture character shows the next
    // character of the text, or pad once the text is used up.
    std::string Shown(char pad) const;

  private:
    int Capacity() const;

    std::string picture_;
    std::vector<int> places_;  // picture offsets of the input positions
    std::string text_;
    int position_ = 1;
};

}  // namespace ui
