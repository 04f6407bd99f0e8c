/*
 * Changes the address table: adds, edits, deletes and tags records. EditRecord lets the form
 * engine work on Copies, laid out by the compile-time table FormFields, and writes them to the
 * record only if the form was not abandoned. Insertions and deletions work through Position: a
 * record's number is set, OrderByPosition rearranges the slots, and RenumberPositions then makes
 * the numbers consecutive again. The functions share RecordCount, CurrentIndex and TaggedCount,
 * which must be kept in step with the table by hand.
 */
#include "commands/record_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "model/colours.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/record_fields.h"
#include "model/record_table.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "ui/dates.h"
#include "ui/form_engine.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

namespace {

constexpr int LabelColumn = 8;
constexpr int FieldColumn = 22;
// The data file gives RefCode three columns: a larger number could not be
// saved without losing digits, so the form refuses it.
constexpr std::uint16_t LargestRefCode = 999;

// The lines a field is edited on: a text longer than its picture takes one
// for each picture's length of it.
constexpr std::size_t LinesOf(const RecordField& field) {
    // Dates and numbers take one line. For texts the division rounds up: a width of 100 with a
    // picture of 40 gives (100 + 39) / 40 = 3 lines. An empty picture for a text would divide by
    // zero, which the compiler rejects because the count is a constant.
    if (field.kind != FieldKind::Text) return 1;
    return (field.width + field.picture.size() - 1) / field.picture.size();
}

// Counts form lines, not record fields, so the arrays below grow by themselves when RecordFields
// gains an entry.
constexpr std::size_t CountFormFields() {
    std::size_t n = 0;
    for (const RecordField& field : RecordFields) n += LinesOf(field);
    return n;
}
constexpr std::size_t FormFieldCount = CountFormFields();
constexpr int FieldCount = static_cast<int>(FormFieldCount);

// One field of the form: the record's field and which of its lines.
struct FormField {
    const RecordField* field;
    std::size_t line;  // from 0
    int row;
};

// Flattens RecordFields into one entry per edited line. The index is shared: entry i goes with
// texts[i] and values[i] in Copies and with form field id i + 1. A field's lines stand next to
// each other in ascending order, which WriteBack relies on, and take consecutive rows from
// editorRow on.
constexpr std::array<FormField, FormFieldCount> FormFields = [] {
    std::array<FormField, FormFieldCount> form{};
    std::size_t i = 0;
    for (const RecordField& field : RecordFields) {
        for (std::size_t line = 0; line < LinesOf(field); ++line) {
            form[i++] = {&field, line, field.editorRow + static_cast<int>(line)};
        }
    }
    return form;
}();

// What the form edits: copies of the record's fields, one for each form
// field (a text's in texts, a date's or a number's in values), written back
// only when the user finishes with F10.
struct Copies {
    // Both arrays are as long as the form, so one index serves either; for a given field only the
    // array that fits its kind is used.
    std::array<std::string, FormFieldCount> texts;
    std::array<std::uint16_t, FormFieldCount> values{};
};

std::string WithoutTrailingBlanks(std::string_view text) {
    return ui::Strip('R', ' ', text);
}

// Cuts each text into pieces as long as its picture and takes the numbers as they are, leaving the
// record untouched.
Copies TakeCopies(const AddressRecord& r) {
    Copies c;
    for (std::size_t i = 0; i < FormFieldCount; ++i) {
        const FormField& form = FormFields[i];
        const RecordField& field = *form.field;
        if (field.kind != FieldKind::Text) {
            c.values[i] = r.*field.number;
            continue;
        }
        const std::string text = WithoutTrailingBlanks(field.text(r));
        const std::size_t length = field.picture.size();
        // The start is held to the text's length because substr throws beyond it. With a picture
        // of 40, a text of 50 characters gives pieces from 0 and 40; a text of 30 makes the second
        // start 30, which yields an empty line.
        const std::size_t from = std::min(form.line * length, text.size());
        // The last line takes all that remains instead of one picture's length, so nothing is
        // dropped here.
        c.texts[i] = text.substr(from, form.line + 1 < LinesOf(field) ? length : std::string::npos);
    }
    return c;
}

// Reverses TakeCopies: text gathers the lines of one field and is stored when its last line has
// been added.
void WriteBack(const Copies& c, AddressRecord& r) {
    std::string text;
    for (std::size_t i = 0; i < FormFieldCount; ++i) {
        const FormField& form = FormFields[i];
        const RecordField& field = *form.field;
        if (field.kind != FieldKind::Text) {
            r.*field.number = c.values[i];
            continue;
        }
        if (form.line == 0) text.clear();
        text += c.texts[i];
        // A text's lines are joined directly and cut to its width.
        if (form.line + 1 == LinesOf(field)) field.storeText(r, text);
    }
}

void DrawRecordWindow(ui::Toolkit& tk, const Palette& palette, EditMode mode) {
    const Colour& w = palette.WindowColour;
    ui::OpenWindow(tk, 3, 3, 77, 21, w.fg, w.bg, 2);
    ui::WriteCentred(tk, 3, w.fg, w.bg, mode == EditMode::New ? " New Record " : " Modify Record ");
    // Goes through RecordFields, not FormFields, so a field of several lines gets its label once,
    // beside its first line.
    for (const RecordField& field : RecordFields) {
        ui::WriteAt(tk, LabelColumn, field.editorRow, w.fg, w.bg, field.label);
    }
    ui::WriteAt(tk, LabelColumn, 19, w.fg, w.bg,
                " ALT D : Erase Current Field      ALT E : Erase All Fields");
    ui::WriteAt(tk, LabelColumn, 20, w.fg, w.bg,
                " [ESC] : Abort                    F10   : Store Record");
}

// Hands the form engine references into Copies, so the user's input lands where WriteBack reads
// it. Only the one of text and value that fits the field's kind is used.
void AddFormField(ui::Toolkit& tk, int id, const RecordField& field, std::string& text,
                  std::uint16_t& value) {
    const std::string picture(field.picture);
    switch (field.kind) {
        case FieldKind::Text:
            ui::Add_String_Field(tk, id, text, picture);
            break;
        case FieldKind::Date:
            ui::Add_Date_Field(tk, id, value, ui::DDMMYY, picture, 0, 0);
            break;
        case FieldKind::Number:
            ui::Add_Word_Field(tk, id, value, picture, 0, LargestRefCode);
            break;
    }
}

void BuildForm(ui::Toolkit& tk, const Palette& palette, Copies& c) {
    // The number of fields is given before the fields are added, and their ids run from 1 to that
    // number.
    ui::Create_Fields(tk, FieldCount);
    // Empty dates and Ref Code pass and are stored as 0; a Ref Code of 0
    // shows as "0".
    ui::Set_Options(tk, ui::form_option::EmptyAllowed);
    ui::Set_Colours(tk, palette.ActiveFieldColour.fg, palette.ActiveFieldColour.bg,
                    palette.FieldColour.fg, palette.FieldColour.bg, palette.MessageLineColour.fg,
                    palette.MessageLineColour.bg);
    // A ring: up and previous lead to the field before, down and next to the
    // one after, from the second Information line round to Name.
    for (int id = 1; id <= FieldCount; ++id) {
        // With 12 fields, for example, field 1 has 12 before it and 2 after it, and field 12 has
        // 11 before it and 1 after it.
        int before = id == 1 ? FieldCount : id - 1;
        int after = id == FieldCount ? 1 : id + 1;
        ui::Add_Field(tk, id, before, after, before, after, FieldColumn,
                      FormFields[static_cast<std::size_t>(id - 1)].row);
    }
    for (std::size_t i = 0; i < FormFieldCount; ++i) {
        AddFormField(tk, static_cast<int>(i + 1), *FormFields[i].field, c.texts[i], c.values[i]);
    }
    ui::Allow_Escape(tk, true);
    ui::Set_Beep(tk, true);
    ui::Set_Options(tk, ui::form_option::EraseAll);
}

// Whatever other key ended the form counts as finishing it, and the caller then stores the copies.
bool Abandoned(ui::KeyCode key) {
    return key == ui::key::Escape || key == ui::key::MouseRightButton;
}

// The new record goes directly behind the current one and becomes current.
void InsertEmptyRecord(AddressBook& book) {
    AddressRecord empty;
    // Opens a gap in the numbering behind the current record. With 4 records and slot 2 current,
    // slots 3 and 4 go from positions 3 and 4 to 4 and 5, and the new record takes 3.
    for (int slot = book.CurrentIndex + 1; slot <= book.RecordCount; ++slot)
        ++book.RecordTable[slot]->Position;
    empty.Position = static_cast<std::uint16_t>(book.CurrentIndex + 1);
    // The record is first created in the free slot behind the last one. RecordCount is raised
    // before the ordering so that the new slot is counted when the record moves to its place.
    CreateRecord(book, empty, book.RecordCount + 1);
    ++book.RecordCount;
    OrderByPosition(book);
    // In an empty book CurrentIndex may already be 1, as after DeleteAllRecords; adding one would
    // point past the only record.
    if (book.RecordCount == 1) {
        book.CurrentIndex = 1;
    } else {
        ++book.CurrentIndex;
    }
}

// Moves the current record to the last slot and frees it; the records behind
// it close up.
void RemoveCurrentRecord(AddressBook& book) {
    // CurrentIndex and TaggedCount are left alone. Afterwards CurrentIndex refers to the record
    // that followed, or to one past the end if the last record went, so callers must correct both
    // where needed.
    book.RecordTable[book.CurrentIndex]->Position = DeletedPosition;
    OrderByPosition(book);
    FreeRecord(book, book.RecordCount);
    --book.RecordCount;
}

// Gives null when the book is empty or CurrentIndex is out of range. The table keeps ownership, so
// the pointer must not be used once the record has been freed.
AddressRecord* CurrentRecord(AddressBook& book) {
    if (book.RecordCount < 1 || book.CurrentIndex < 1 || book.CurrentIndex > book.RecordCount)
        return nullptr;
    return book.RecordTable[book.CurrentIndex].get();
}

Changed SetCurrentTag(ui::Toolkit& tk, AddressBook& book, std::uint8_t tagged) {
    AddressRecord* record = CurrentRecord(book);
    // Tagging a tagged record again must not count it twice, so an unchanged tag ends here,
    // without tone or repaint.
    if (!record || record->Tagged == tagged) return Changed::Nothing;
    record->Tagged = tagged;
    book.TaggedCount += tagged ? 1 : -1;
    ui::DoneTone(tk);
    return Changed::CurrentRow | Changed::Status;
}

Changed SetAllTags(ui::Toolkit& tk, AddressBook& book, std::uint8_t tagged) {
    for (int slot = 1; slot <= book.RecordCount; ++slot) book.RecordTable[slot]->Tagged = tagged;
    // The count is set outright, so it comes out right whatever the tags were before.
    book.TaggedCount = tagged ? book.RecordCount : 0;
    ui::DoneTone(tk);
    return Changed::Records | Changed::Status;
}

}  // namespace

Changed EditRecord(Session& session, EditMode mode) {
    ui::Toolkit& tk = session.toolkit;
    AddressBook& book = session.book;
    session.help.HelpContext = help::RecordEditor;
    // When the memory check fails, the backup question is put and the command ends before the
    // table is touched.
    if (!MemoryCheck(tk, session.palette, *session.machine.memory)) {
        AskBackup(tk, *session.machine.files, session.Settings, book, session.database,
                  session.palette);
        return Changed::Nothing;
    }
    bool adding = mode == EditMode::New;
    // Checked before the insertion, since a new record is put in the table before the form opens.
    if (adding && book.RecordCount + 1 > MaxRecords) {
        ui::ShowMessage(tk, 28, 11, session.palette.WindowColour.fg,
                        session.palette.WindowColour.bg, 7, " No More Records Allowed. ");
        return Changed::Nothing;
    }
    if (!adding && !CurrentRecord(book)) return Changed::Nothing;

    // Has to come before the insertion, which moves CurrentIndex on to the new record.
    Unhighlight(tk, book, session.view, session.palette, book.CurrentIndex);
    // From here on both modes edit the record at CurrentIndex; a new one is already in the table
    // and must be taken out again if the form is abandoned.
    if (adding) InsertEmptyRecord(book);

    DrawRecordWindow(tk, session.palette, mode);
    Copies copies = TakeCopies(*book.RecordTable[book.CurrentIndex]);
    BuildForm(tk, session.palette, copies);

    // The form's columns and rows are screen positions, so the viewport is widened from the record
    // area and set back after the window closes.
    ui::SetViewport(tk, 1, 1, ui::ScreenColumns, ui::ScreenRows);
    ui::CursorOn(tk);
    try {
        ui::Process_Input(tk, 1);
    } catch (const platform::ProgramExit& end) {
        // A signal ends the program while the form is open: the record that
        // was never finished is not one of the session's to keep.
        if (adding && end.signal != 0) RemoveCurrentRecord(book);
        throw;
    }
    ui::CursorOff(tk);

    if (Abandoned(ui::LastFormKey(tk))) {
        if (adding) {
            // The insertion moved CurrentIndex from 3 to 4, say; after the removal, stepping back
            // makes record 3 current again. In a book that was empty the index stays 1. Abandoning
            // a modification needs no undoing, as only the copies were changed.
            RemoveCurrentRecord(book);
            if (book.CurrentIndex != 1) --book.CurrentIndex;
        }
    } else {
        WriteBack(copies, *book.RecordTable[book.CurrentIndex]);
    }

    ui::Dispose_fields(tk);
    ui::CloseWindow(tk);
    SetRecordAreaViewport(tk, session.palette);
    // An abandoned insertion leaves a gap such as 1, 2, 4, 5 in the positions, which this closes.
    RenumberPositions(book);
    return Changed::Records | Changed::Status;
}

Changed DeleteCurrentRecord(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    AddressBook& book = session.book;
    MainView& view = session.view;
    AddressRecord* record = CurrentRecord(book);
    if (!record) return Changed::Nothing;
    Unhighlight(tk, book, view, session.palette, book.CurrentIndex);
    // The tag must be looked at before the removal, which frees the record.
    if (record->Tagged == 1) --book.TaggedCount;
    RemoveCurrentRecord(book);
    if (book.RecordCount > 0) {
        // The list follows the deletion of its top record by moving up one,
        // as the Up key would.
        if (book.CurrentIndex == view.TopIndex && view.TopIndex > 1)
            PreviousRecord(tk, book, view, session.palette);
        // Deleting the last of 5 records leaves CurrentIndex at 5 with 4 records, so it steps back
        // to 4.
        if (book.CurrentIndex == book.RecordCount + 1 && book.CurrentIndex > 1) --book.CurrentIndex;
    }
    RenumberPositions(book);
    ui::DoneTone(tk);
    return Changed::Records | Changed::Status;
}

Changed DeleteTaggedRecords(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    AddressBook& book = session.book;
    // Positions are made to match the slots first, so the ordering below keeps the remaining
    // records in their present sequence.
    RenumberPositions(book);
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        if (book.RecordTable[slot]->Tagged == 1) book.RecordTable[slot]->Position = DeletedPosition;
    }
    OrderByPosition(book);
    // The old count is kept because RecordCount shrinks inside the loop. With slots 4 and 5 of 5
    // marked, freeing slot 4 makes the count 4, and a loop up to RecordCount would never reach
    // slot 5.
    const int before = book.RecordCount;
    for (int slot = 1; slot <= before; ++slot) {
        if (book.RecordTable[slot] && book.RecordTable[slot]->Position == DeletedPosition) {
            FreeRecord(book, slot);
            --book.RecordCount;
        }
    }
    RenumberPositions(book);
    session.view.TopIndex = 1;
    // If no record is left, CurrentIndex is still 1, and CurrentRecord recognises the empty book
    // by its RecordCount.
    book.CurrentIndex = 1;
    book.TaggedCount = 0;
    for (int slot = 1; slot <= book.RecordCount; ++slot)
        book.TaggedCount += book.RecordTable[slot]->Tagged;
    ui::DoneTone(tk);
    return Changed::Records | Changed::Status;
}

Changed DeleteAllRecords(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    AddressBook& book = session.book;
    // No record remains, so the slots are freed in place without ordering. RecordCount is cleared
    // only afterwards because it bounds the loop.
    for (int slot = 1; slot <= book.RecordCount; ++slot) FreeRecord(book, slot);
    book.RecordCount = 0;
    book.TaggedCount = 0;
    book.CurrentIndex = 1;
    session.view.TopIndex = 1;
    ui::DoneTone(tk);
    return Changed::Records | Changed::Status;
}

Changed TagCurrentRecord(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    return SetCurrentTag(tk, session.book, 1);
}

Changed UntagCurrentRecord(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    return SetCurrentTag(tk, session.book, 0);
}

Changed TagAllRecords(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    return SetAllTags(tk, session.book, 1);
}

Changed UntagAllRecords(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    return SetAllTags(tk, session.book, 0);
}

}  // namespace velt
