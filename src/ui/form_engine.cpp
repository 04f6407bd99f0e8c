/*
 * Runs one data-entry form at a time, with its state kept in the toolkit. Create_Fields makes the
 * numbered fields, Add_Field places and links them, and the typed Add calls bind each to a
 * variable of the caller; Process_Input then handles keys until something sets the ending flag.
 * Typing changes only a field's editor: the text is validated and stored in the variable when the
 * field is left or the form finished. Hooks can redirect the cursor, ask for fields to be reloaded
 * or end the form. Misuse goes to FormError, which throws and does not return.
 */
#include "ui/form_engine.h"

#include <algorithm>
#include <array>

#include "platform/program_exit.h"
#include "ui/dates.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/toolkit.h"

namespace ui {

namespace {

// What the engine asks of the heap for its records, as the memory gauge
// counts it: the form store once, then one record per field (its text,
// picture and message included).
constexpr std::size_t FormStoreBytes = 128;
constexpr std::size_t FieldRecordBytes = 512;

// One field of the form. The variable belongs to the caller and is kept by address, so it must
// outlive the field's use; kind tells which of the four pointers counts.
struct FormField {
    bool placed = false;
    // Field numbers to go to from here. 0, the default, means that a move in that direction ends
    // the form.
    int up = 0, down = 0, previous = 0, next = 0;
    int x = 1, y = 1;
    FieldEditor editor;
    bool emptyAllowed = false, zeroBlank = false, eraseFirst = false;
    FieldKind kind = FieldKind::String;
    bool bound = false;
    std::string* text = nullptr;
    std::uint16_t* word = nullptr;
    DateNumber* date = nullptr;
    int* choice = nullptr;
    long lower = 0, upper = 0;
    int format = DDMMYY;
    std::vector<std::string> items;
};

// The form with its defaults. Dispose_fields assigns a fresh one, so everything here, hooks and
// colours included, goes back to these values.
struct Form {
    int activeFg = 15, activeBg = 1;
    int fieldFg = 1, fieldBg = 7;
    int messageFg = 14, messageBg = 4;
    int fieldCount = MaxInputFields;
    // Field numbers run from 1 to fieldCount; field n is entry n - 1 of the vector.
    int current = 1;
    bool escapeAllowed = false;
    bool fieldsCreated = false;
    bool fieldsDrawn = false;
    bool beep = true;
    char padChar = static_cast<char>(250);
    int messageRow = 24;
    bool insertMode = true;
    FieldHook leaveFieldHook;
    FieldHook enterFieldHook;
    FormKeyHook keyHook;
    InsertModeHook insertHook;
    // The key that validates and stores the current field and then ends the form.
    KeyCode finishKey = 196;
    std::vector<FormField> fields;
};

}  // namespace

// The engine's whole state. The options and the last key sit outside the form, so they survive
// Dispose_fields.
struct FormEngineState {
    std::vector<Form> store;  // empty until the first Create_Fields
    int options = form_option::Default;
    KeyCode lastFormKey = 0;
    // True only for the first key after a field is entered, which is when eraseFirst may clear the
    // old text.
    bool justEntered = false;
    bool ending = false;
};

namespace {

// The state is made on first use, so Set_Options works before Create_Fields.
FormEngineState& Engine(Toolkit& tk) {
    if (!tk.formEngine) tk.formEngine = std::make_shared<FormEngineState>();
    return *tk.formEngine;
}

// A machine without a memory gauge reports the largest possible size, so the checks in
// Create_Fields pass.
std::size_t FreeBlock(Toolkit& tk) {
    platform::Memory* memory = tk.machine.memory;
    return memory ? memory->LargestFreeBlock() : static_cast<std::size_t>(-1);
}

// The form store must exist for any setting of the current form.
Form& StoreForm(Toolkit& tk) {
    // FormError throws, so front() is not reached on an empty store. The checks below rely on this
    // in the same way.
    if (Engine(tk).store.empty()) FormError(tk, 3);
    return Engine(tk).store.front();
}

// After Dispose_fields the store still holds a form but no fields, so the flag has to be tested as
// well as the store.
Form& CreatedForm(Toolkit& tk) {
    Form& form = StoreForm(tk);
    if (!form.fieldsCreated) FormError(tk, 3);
    return form;
}

// The checked way to a field, for calls from outside. Field and Current below do not check and
// need a form whose fields exist.
FormField& FieldFor(Toolkit& tk, int id) {
    Form& form = CreatedForm(tk);
    if (id < 1 || id > form.fieldCount) FormError(tk, 4, id);
    return form.fields[static_cast<std::size_t>(id - 1)];
}

Form& TheForm(Toolkit& tk) {
    return Engine(tk).store.front();
}
FormField& Field(Toolkit& tk, int id) {
    return TheForm(tk).fields[static_cast<std::size_t>(id - 1)];
}
FormField& Current(Toolkit& tk) {
    return Field(tk, TheForm(tk).current);
}

void Beep(Toolkit& tk) {
    if (!TheForm(tk).beep) return;
    platform::Speaker* speaker = tk.machine.speaker;
    const platform::Tone tone{750, 150};
    if (speaker) speaker->Play(std::span<const platform::Tone>(&tone, 1), true);
}

// Effective limits of a number or date field: 0 and 0 mean the whole range.
void SetLimits(FormField& field, long lower, long upper) {
    // With 0 and 0 the range is 0 to 65535. With 10 and 5 the upper limit is below the lower one,
    // so it is dropped and the range is 10 to 65535.
    field.upper = (upper != 0 && upper >= lower) ? upper : 65535;
    field.lower = lower > field.upper ? 0 : lower;
}

// The text of a field as it is when bound: made from its variable.
std::string TextFromVariable(const FormField& field) {
    switch (field.kind) {
        case FieldKind::String:
            return field.text ? field.text->substr(0, MaxFieldText) : "";
        case FieldKind::Word:
            if (!field.word || (*field.word == 0 && field.zeroBlank)) return "";
            // Zero gets here only when zeroBlank is off, and is then shown as "0".
            return IntToText(*field.word);
        case FieldKind::Date:
            if (!field.date || *field.date == 0) return "";
            // The editor holds a date as bare digits; Validate and Store later read the same
            // digits back with the field's format.
            return DigitsOnly(NumberToDate(*field.date, field.format));
        case FieldKind::Choice: {
            if (!field.choice) return "";
            int item = *field.choice;
            // Choices count from 1, so 0 or a number past the list shows as an empty field.
            if (item < 1 || item > static_cast<int>(field.items.size())) return "";
            return field.items[static_cast<std::size_t>(item - 1)];
        }
    }
    return "";
}

void Reload(FormField& field) {
    field.editor.SetText(TextFromVariable(field));
}

// Reload reads the variable's pointer, the format and the items, so the Add calls must set those
// before they call this.
void Bind(Toolkit& tk, FormField& field, FieldKind kind, std::string picture) {
    field.kind = kind;
    field.bound = true;
    // The options are copied into the field here. Set_Options must therefore come before the field
    // is bound; a later change does not reach it.
    field.emptyAllowed = Engine(tk).options & form_option::EmptyAllowed;
    field.zeroBlank = Engine(tk).options & form_option::ZeroBlank;
    field.eraseFirst = Engine(tk).options & form_option::EraseFirst;
    // The picture goes in before the text, so that Reload sets the text in an editor that already
    // has its picture.
    field.editor.SetPicture(std::move(picture));
    Reload(field);
}

std::string ShownText(Toolkit& tk, const FormField& field) {
    if (field.kind == FieldKind::Choice) {
        // A choice is shown one column in and filled to the picture's width, so a shorter item
        // wipes out a longer one.
        return LeftJustify(" " + field.editor.Text(),
                           static_cast<int>(field.editor.Picture().size()));
    }
    return field.editor.Shown(TheForm(tk).padChar);
}

void DrawField(Toolkit& tk, FormField& field, bool active) {
    // A field that is bound but was not given a place by Add_Field stays off the screen.
    if (!field.placed) return;
    const Form& form = TheForm(tk);
    WriteAt(tk, field.x, field.y, active ? form.activeFg : form.fieldFg,
            active ? form.activeBg : form.fieldBg, ShownText(tk, field));
}

void PlaceCursor(Toolkit& tk, const FormField& field) {
    SetCursor(tk, field.x + field.editor.CursorOffset(), field.y);
}

void DrawAll(Toolkit& tk) {
    for (int id = 1; id <= TheForm(tk).fieldCount; ++id) DrawField(tk, Field(tk, id), false);
}

KeyCode ShowLineMessage(Toolkit& tk, std::string_view text) {
    const Form& form = TheForm(tk);
    // Centring over the full width makes the message cover the whole row.
    return LineMessage(tk, 1, form.messageRow, form.messageFg, form.messageBg,
                       CentreJustify(text, ScreenColumns));
}

enum class Check { Passed, Failed };

// Shows why the text was refused. Escape drops what was typed and brings back the variable's
// value, while another key leaves the text for correction. The check has failed either way, so the
// cursor stays in the field.
Check Refuse(Toolkit& tk, FormField& field, std::string_view message) {
    Beep(tk);
    if (ShowLineMessage(tk, message) == key::Escape) Reload(field);
    return Check::Failed;
}

const char* const InvalidNumber = "Invalid number - press any key ... and make correction!";

std::string RangeMessage(const std::string& lower, const std::string& upper) {
    std::string text =
        "Error value must be in the range " + lower + " to " + upper + " - press any key & correct";
    // Cut to one screen row, since two long limits could make the text run past it.
    return text.substr(0, ScreenColumns);
}

// Tests the editor's text against the field's kind and limits without storing it. MoveTo and the
// finish key call Store only after this has passed.
Check Validate(Toolkit& tk, FormField& field) {
    const std::string& text = field.editor.Text();
    // This comes before the tests by kind, so an optional number or date may be left blank without
    // a complaint.
    if (text.empty() && field.emptyAllowed) return Check::Passed;
    switch (field.kind) {
        case FieldKind::String:
        case FieldKind::Choice:
            return Check::Passed;
        case FieldKind::Word: {
            std::int32_t value = 0;
            if (!ParseInteger(text, value)) return Refuse(tk, field, InvalidNumber);
            // The text test catches what a 16-bit variable could not hold
            // even when the number itself fitted the 32-bit reading.
            if (value < field.lower || value > field.upper || (text.size() > 4 && text > "65535")) {
                return Refuse(tk, field,
                              RangeMessage(IntToText(field.lower), IntToText(field.upper)));
            }
            return Check::Passed;
        }
        case FieldKind::Date: {
            // The format is tested first, because the number compared with the limits below means
            // something only for a valid date.
            if (!DateValid(text, field.format)) {
                return Refuse(tk, field,
                              "Error format is " + DateFormatName(field.format) +
                                  "  - press any key ... and make correction!");
            }
            long number = DateToNumber(text, field.format);
            if (number < field.lower || number > field.upper) {
                return Refuse(
                    tk, field,
                    RangeMessage(NumberToDate(static_cast<DateNumber>(field.lower), field.format),
                                 NumberToDate(static_cast<DateNumber>(field.upper), field.format)));
            }
            return Check::Passed;
        }
    }
    return Check::Passed;
}

void Store(FormField& field) {
    const std::string& text = field.editor.Text();
    switch (field.kind) {
        case FieldKind::String:
            if (field.text) *field.text = text;
            break;
        case FieldKind::Word:
            if (field.word) *field.word = static_cast<std::uint16_t>(TextToInt(text));
            break;
        case FieldKind::Date:
            // An empty date is stored as 0, the value that TextFromVariable turns back into an
            // empty field.
            if (field.date) *field.date = text.empty() ? 0 : DateToNumber(text, field.format);
            break;
        // Nothing to store: CycleChoice has already written the number to the variable.
        case FieldKind::Choice:
            break;
    }
}

// Carries out what a hook asked for. Reloading replaces the editor's text with the variable's
// value, so a hook that changes a variable needs it for the change to show, and typing not yet
// stored is lost.
void ActOnResult(Toolkit& tk, int result) {
    switch (result) {
        case hook_result::ReloadField:
            Reload(Current(tk));
            DrawField(tk, Current(tk), true);
            break;
        case hook_result::ReloadAll:
        case hook_result::EndForm:
            for (int id = 1; id <= TheForm(tk).fieldCount; ++id) {
                Reload(Field(tk, id));
                DrawField(tk, Field(tk, id), id == TheForm(tk).current);
            }
            // The fields have been reloaded and redrawn by now, so the form ends with its
            // variables' values on the screen.
            if (result == hook_result::EndForm) Engine(tk).ending = true;
            break;
        default:
            break;
    }
}

void CheckTarget(Toolkit& tk, int id) {
    if (id < 1 || id > TheForm(tk).fieldCount) FormError(tk, 5, id);
}

// Leaves the current field for another, or ends the form when the target is 0. The order matters:
// a refused text stops the move before anything changes, and the value is stored before the leave
// hook runs, so the hook finds the new value in the variable.
void MoveTo(Toolkit& tk, int target) {
    Form& form = TheForm(tk);
    FormField& leaving = Current(tk);
    if (Validate(tk, leaving) != Check::Passed) return;
    Store(leaving);
    DrawField(tk, leaving, false);

    int id = form.current, result = hook_result::Nothing;
    if (form.leaveFieldHook) form.leaveFieldHook(id, result);
    // A leave hook that changes the number overrides the key's target: on the way from 3 to 4, a
    // hook that sets 7 sends the cursor to 7.
    if (id != form.current) target = id;
    ActOnResult(tk, result);
    if (Engine(tk).ending) return;
    if (target == 0) {
        Engine(tk).ending = true;
        return;
    }

    // Checked only now, because the hook may have replaced the target. A number outside the form
    // stops the program with error 5.
    CheckTarget(tk, target);
    form.current = target;
    // The enter hook may pass the cursor on to another field, whose entry calls the hook again.
    // The loop stops when the hook leaves the number alone, so a hook must not redirect every
    // field it is given.
    for (;;) {
        id = form.current;
        result = hook_result::Nothing;
        if (form.enterFieldHook) form.enterFieldHook(id, result);
        ActOnResult(tk, result);
        if (Engine(tk).ending) return;
        if (id == form.current) break;
        CheckTarget(tk, id);
        form.current = id;
    }
    PlaceCursor(tk, Current(tk));
}

// Empties all the fields once the user has confirmed. Only the editors are cleared; a variable
// keeps its value until its field is stored.
void EraseAll(Toolkit& tk) {
    if (!(Engine(tk).options & form_option::EraseAll)) return;
    Beep(tk);
    KeyCode answer = ShowLineMessage(tk, "Erase all entries!  Are you sure? (Y/N)");
    if (answer != 'Y' && answer != 'y') return;
    Form& form = TheForm(tk);
    for (int id = 1; id <= form.fieldCount; ++id) {
        Field(tk, id).editor.Erase();
        DrawField(tk, Field(tk, id), false);
    }
    // The cursor goes straight to field 1, without validation, storing or hooks. HandleOneKey then
    // draws it as the active field.
    form.current = 1;
}

void ToggleInsert(Toolkit& tk) {
    Form& form = TheForm(tk);
    form.insertMode = !form.insertMode;
    // An insert hook takes over showing the mode; the cursor's shape is changed here only when
    // there is none.
    if (form.insertHook) {
        form.insertHook(form.insertMode);
    } else if (form.insertMode) {
        CursorOn(tk);
    } else {
        CursorBlock(tk);
    }
}

void TypeCharacter(Toolkit& tk, KeyCode key) {
    FormField& field = Current(tk);
    // With eraseFirst, a character typed as the first key replaces the old text. If the first key
    // is a cursor key, the text stays and can be edited.
    bool clearFirst = Engine(tk).justEntered && field.eraseFirst;
    if (field.editor.Type(KeyChar(key), TheForm(tk).insertMode, clearFirst) ==
        FieldEditor::TypeResult::Refused) {
        Beep(tk);
        return;
    }
    Engine(tk).justEntered = false;
}

void ActOnKey(Toolkit& tk, KeyCode key) {
    Form& form = TheForm(tk);
    FormField& field = Current(tk);
    // Every character goes to the field's picture, which takes it or beeps;
    // a character is never one of the keys below.
    if (IsCharKey(key) && KeyChar(key) >= 32) {
        TypeCharacter(tk, key);
        return;
    }
    switch (key) {
        case key::Backspace:
            field.editor.Backspace();
            break;
        case key::Del:
            field.editor.Delete();
            break;
        case key::Left:
            field.editor.CursorLeft();
            break;
        case key::Right:
            field.editor.CursorRight();
            break;
        case key::Home:
            field.editor.CursorHome();
            break;
        case key::End:
            field.editor.CursorToEnd();
            break;
        case key::Ins:
            ToggleInsert(tk);
            break;
        case key::AltD:
            field.editor.Erase();
            break;
        case key::AltE:
            EraseAll(tk);
            break;
        case key::Tab:
        case key::Enter:
        case key::MouseRight:
        case key::MouseLeftButton:
        case key::CtrlRight:
            // The link may be 0, in which case MoveTo stores the field and ends the form.
            MoveTo(tk, field.next);
            break;
        case key::ShiftTab:
        case key::MouseLeft:
        case key::CtrlLeft:
            MoveTo(tk, field.previous);
            break;
        case key::Up:
        case key::MouseUp:
            MoveTo(tk, field.up);
            break;
        case key::Down:
        case key::MouseDown:
            MoveTo(tk, field.down);
            break;
        case key::Escape:
        case key::MouseRightButton:
            // Escape ends the form without validating or storing the current field. Fields left
            // earlier have already been stored, so this does not undo the whole form.
            if (form.escapeAllowed) {
                Engine(tk).ending = true;
            } else {
                Beep(tk);
            }
            break;
        default:
            Beep(tk);
            break;
    }
}

// Steps a choice on and writes its number to the variable at once. With three items, 3 goes to 4
// and wraps to 1; a variable still at 0 starts at 1. An empty list changes nothing.
void CycleChoice(FormField& field) {
    int count = static_cast<int>(field.items.size());
    if (!field.choice || count == 0) return;
    int item = *field.choice + 1;
    if (item < 1 || item > count) item = 1;
    *field.choice = item;
    field.editor.SetText(field.items[static_cast<std::size_t>(item - 1)]);
}

// Takes one key through the key hook, the finish key, the choice step and the ordinary keys, in
// that order. Each stage first tests the ending flag, so nothing acts on a form that an earlier
// stage has ended.
void HandleOneKey(Toolkit& tk) {
    Form& form = TheForm(tk);
    int noted = form.current;
    KeyCode key = ReadKey(tk);

    int target = form.current, result = hook_result::Nothing;
    if (form.keyHook) {
        form.keyHook(key, target, result);
        ActOnResult(tk, result);
        // The hook's move goes through the usual validation and hooks. The key itself is still
        // handled afterwards, then in the field reached.
        if (!Engine(tk).ending && target != form.current) MoveTo(tk, target);
    }

    if (!Engine(tk).ending && key == form.finishKey) {
        // Only the current field needs checking here, since MoveTo has checked each field it left.
        // If the check fails, the form goes on.
        if (Validate(tk, Current(tk)) == Check::Passed) {
            Store(Current(tk));
            Engine(tk).ending = true;
        }
    }
    if (!Engine(tk).ending && key == key::Enter && Current(tk).kind == FieldKind::Choice) {
        CycleChoice(Current(tk));
        // Enter has been used up by the choice. 255 keeps ActOnKey from also moving to the next
        // field, and it is what LastFormKey then returns.
        key = 255;
    }
    if (!Engine(tk).ending && key != 0 && key != 255) ActOnKey(tk, key);

    DrawField(tk, Current(tk), true);
    PlaceCursor(tk, Current(tk));
    // Compares with the field at the start of this key, so any move, by key or by hook, arms
    // eraseFirst for the next key, and staying put disarms it.
    Engine(tk).justEntered = form.current != noted;
    Engine(tk).lastFormKey = key;
}

}  // namespace

// The two values fill in the message: error 2 uses both, as available and required bytes, several
// others use one, and the rest ignore them.
std::string FormErrorText(int number, long value, long value2) {
    switch (number) {
        case 1:
            return "Error 1: Invalid value of " + IntToText(value) +
                   " in Create_Fields with a MaxInputFields of " + IntToText(MaxInputFields);
        case 2:
            return "Error 2 : Insufficient Memory on Heap. Available " + IntToText(value) +
                   ". Required " + IntToText(value2);
        case 3:
            return "Error 3 : Field operation not allowed before before Create_Fields";
        case 4:
            return "Error 4 : Field ID: " + IntToText(value) + " out of range";
        case 5:
            return "Error 5 : cannot change fields, invalid target field ID: " + IntToText(value);
        case 6:
            return "Error 6 : Invalid X or Y value defined in Add_Field ID: " + IntToText(value);
        case 7:
            return "Error 7 : Cannot Add_message before calling Add_Field";
        case 8:
            return "Error 8 : Cannot Add_Message, invalid Field ID: " + IntToText(value);
        case 9:
            return "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: " +
                   IntToText(value);
        case 10:
            return "Error 10 : Cannot Dispose_fields, no fields exist";
        case 11:
            return "Error 11 : Cannot Create_Fields - fields already created, reset with "
                   "Dispose_fields";
        case 12:
            return "Error 12 : Use Create_Tables before Activate_Table";
        case 13:
            return "Error 13 : Cannot Activate_Table - Table outside range";
        default:
            return "Aborting";
    }
}

// Shows the message, waits for a key and leaves by an exception. Because it does not return, the
// checks that call it need no return of their own.
void FormError(Toolkit& tk, int number, long value, long value2) {
    std::string text = FormErrorText(number, value, value2).substr(0, 255);
    WriteAt(tk, 1, 12, 0, 7, text);
    // The key only ends the wait; it is taken from the keyboard so that it
    // does not reach the shell once the program has gone.
    ReadRawKey(tk);
    throw platform::ProgramExit{0, {text}, false};
}

// Drops everything, options and last key included. The next call of the engine starts again from
// the defaults.
void ResetFormEngine(Toolkit& tk) {
    tk.formEngine.reset();
}

// Makes the fields, numbered from 1, and must come before any other setting except the options.
// Memory is checked but not reserved here.
void Create_Fields(Toolkit& tk, int maxInputFields) {
    if (Engine(tk).store.empty()) {
        std::size_t available = FreeBlock(tk);
        if (available < FormStoreBytes) {
            FormError(tk, 2, static_cast<long>(available), static_cast<long>(FormStoreBytes));
        }
        Engine(tk).store.emplace_back();
    }
    if (maxInputFields < 1 || maxInputFields > MaxInputFields) FormError(tk, 1, maxInputFields);
    // Ten fields ask for 5120 bytes, and they must be free in one block.
    std::size_t required = static_cast<std::size_t>(maxInputFields) * FieldRecordBytes;
    std::size_t available = FreeBlock(tk);
    if (available < required) {
        FormError(tk, 2, static_cast<long>(available), static_cast<long>(required));
    }
    Form& form = TheForm(tk);
    // Fields from an earlier call are replaced, and their places, links and bindings go with them.
    // Colours, hooks and the escape setting stay.
    form.fields.assign(static_cast<std::size_t>(maxInputFields), FormField{});
    form.fieldCount = maxInputFields;
    // Fields made again without Dispose_fields must not leave the cursor on
    // a field that no longer exists.
    if (form.current > maxInputFields) form.current = 1;
    form.fieldsCreated = true;
    form.fieldsDrawn = false;
}

void Set_Options(Toolkit& tk, int optionWord) {
    // Only the low six bits are kept, so 0x41 becomes 0x01.
    Engine(tk).options = optionWord & 0x3F;
}

int Options(Toolkit& tk) {
    return Engine(tk).options;
}

void Set_Colours(Toolkit& tk, int activeFg, int activeBg, int fieldFg, int fieldBg, int messageFg,
                 int messageBg) {
    Form& form = StoreForm(tk);
    form.activeFg = activeFg;
    form.activeBg = activeBg;
    form.fieldFg = fieldFg;
    form.fieldBg = fieldBg;
    form.messageFg = messageFg;
    form.messageBg = messageBg;
}

void Add_Field(Toolkit& tk, int id, int up, int down, int previous, int next, int x, int y) {
    FormField& field = FieldFor(tk, id);
    if (x < 1 || x > ScreenColumns || y < 1 || y > ScreenRows) FormError(tk, 6, id);
    int count = TheForm(tk).fieldCount;
    // A link past the last field is ignored and the old one kept. In a form of five fields, a next
    // of 6 leaves the default 0, so Tab from that field ends the form.
    if (up <= count) field.up = up;
    if (down <= count) field.down = down;
    if (previous <= count) field.previous = previous;
    if (next <= count) field.next = next;
    field.x = x;
    field.y = y;
    field.placed = true;
}

void Add_String_Field(Toolkit& tk, int id, std::string& variable, std::string picture) {
    FormField& field = FieldFor(tk, id);
    // The address is kept, not a copy, so the string must stay in place while the form is in use.
    field.text = &variable;
    Bind(tk, field, FieldKind::String, std::move(picture));
}

void Add_Word_Field(Toolkit& tk, int id, std::uint16_t& variable, std::string picture,
                    std::uint16_t lower, std::uint16_t upper) {
    FormField& field = FieldFor(tk, id);
    field.word = &variable;
    SetLimits(field, lower, upper);
    // Five places are enough for 65535, the largest value a 16-bit variable holds.
    Bind(tk, field, FieldKind::Word, picture.empty() ? "#####" : std::move(picture));
}

void Add_Date_Field(Toolkit& tk, int id, DateNumber& variable, int format, std::string picture,
                    DateNumber lower, DateNumber upper) {
    FormField& field = FieldFor(tk, id);
    field.date = &variable;
    field.format = format;
    SetLimits(field, lower, upper);
    Bind(tk, field, FieldKind::Date,
         picture.empty() ? DateFormatPicture(format) : std::move(picture));
}

void Add_Choice_Field(Toolkit& tk, int id, int& variable, std::vector<std::string> items,
                      int count) {
    FormField& field = FieldFor(tk, id);
    // The count is held to the items really given and to MaxChoiceItems, so the resize below can
    // only shorten the list and adds no blank choices.
    count = std::clamp(count, 0, std::min<int>(MaxChoiceItems, static_cast<int>(items.size())));
    items.resize(static_cast<std::size_t>(count));
    int width = 0;
    for (std::string& item : items) {
        if (item.size() > static_cast<std::size_t>(MaxChoiceText)) item.resize(MaxChoiceText);
        if (static_cast<int>(item.size()) > width) width = static_cast<int>(item.size()) + 2;
    }
    field.choice = &variable;
    // The items must be in place before Bind, which looks up the variable's current choice among
    // them.
    field.items = std::move(items);
    Bind(tk, field, FieldKind::Choice, std::string(static_cast<std::size_t>(width + 2), 'C'));
}

void Allow_Escape(Toolkit& tk, bool allowed) {
    // Off by default, when Escape only beeps. Like the other settings of the form, this needs an
    // earlier Create_Fields and is lost in Dispose_fields.
    StoreForm(tk).escapeAllowed = allowed;
}

void Set_Beep(Toolkit& tk, bool on) {
    StoreForm(tk).beep = on;
}

void Set_Leave_Field_Hook(Toolkit& tk, FieldHook hook) {
    StoreForm(tk).leaveFieldHook = std::move(hook);
}
void Set_Enter_Field_Hook(Toolkit& tk, FieldHook hook) {
    StoreForm(tk).enterFieldHook = std::move(hook);
}
void Set_Key_Hook(Toolkit& tk, FormKeyHook hook) {
    StoreForm(tk).keyHook = std::move(hook);
}
void Set_Insert_Hook(Toolkit& tk, InsertModeHook hook) {
    StoreForm(tk).insertHook = std::move(hook);
}

// Runs the form until a key or hook ends it. The texts shown are those made when the fields were
// bound, so a variable changed since then appears only after a reload. The enter hook is not
// called for the starting field.
void Process_Input(Toolkit& tk, int startId) {
    Form& form = CreatedForm(tk);
    // All the fields are drawn on the first run after Create_Fields only; a later run redraws just
    // the field it starts in.
    if (!form.fieldsDrawn) {
        DrawAll(tk);
        form.fieldsDrawn = true;
    }
    // A number outside the form, such as 0, resumes in the field where the last run stopped.
    if (startId >= 1 && startId <= form.fieldCount) form.current = startId;
    DrawField(tk, Current(tk), true);
    PlaceCursor(tk, Current(tk));
    Engine(tk).ending = false;
    Engine(tk).justEntered = true;
    CursorOn(tk);
    while (!Engine(tk).ending) HandleOneKey(tk);
}

// Lets the caller tell how the form ended, for instance by Escape or by the finish key. It can
// still be read after Dispose_fields.
KeyCode LastFormKey(Toolkit& tk) {
    return Engine(tk).lastFormKey;
}

void Dispose_fields(Toolkit& tk) {
    // The store is tested first, because TheForm needs a form to look at.
    if (Engine(tk).store.empty() || !TheForm(tk).fieldsCreated) FormError(tk, 10);
    // The empty form stays in the store, so the next Create_Fields skips the store's own memory
    // check but must be followed by the settings again.
    TheForm(tk) = Form{};
}

}  // namespace ui
