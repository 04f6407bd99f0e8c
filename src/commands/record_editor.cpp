#include "commands/record_editor.h"

#include <array>
#include <cstdint>
#include <string>

#include "model/colours.h"
#include "model/database_files.h"
#include "model/help_context.h"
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

constexpr int FieldCount = 12;
constexpr int LabelColumn = 8;
constexpr int FieldColumn = 22;
// The Information text is edited on two lines of half its width.
constexpr std::size_t InformationLine = 50;
// The data file gives RefCode three columns: a larger number could not be
// saved without losing digits, so the form refuses it.
constexpr std::uint16_t LargestRefCode = 999;

struct FieldPlace {
    int row;
    const char* label;  // nullptr: none
};

constexpr std::array<FieldPlace, FieldCount> Places = {{
    {5, " Name       :"},
    {6, " Address    :"},
    {7, " District   :"},
    {8, " City       :"},
    {9, " County     :"},
    {10, " Postcode   :"},
    {12, " Telephone  :"},
    {13, " Birthdate  :"},
    {14, " Wedding Anv:"},
    {15, " Ref Code   :"},
    {16, " Information:"},
    {17, nullptr},
}};

// What the form edits: copies of the record's fields, written back only when
// the user finishes with F10.
struct Copies {
    std::string name, address, district, city, county, postCode, telephone;
    ui::DateNumber birthdate = 0, weddingAnv = 0;
    std::uint16_t refCode = 0;
    std::string information1, information2;
};

std::string WithoutTrailingBlanks(std::string_view text) {
    return ui::Strip('R', ' ', text);
}

Copies TakeCopies(const AddressRecord& r) {
    Copies c;
    c.name = WithoutTrailingBlanks(r.Name);
    c.address = WithoutTrailingBlanks(r.Address);
    c.district = WithoutTrailingBlanks(r.District);
    c.city = WithoutTrailingBlanks(r.City);
    c.county = WithoutTrailingBlanks(r.County);
    c.postCode = WithoutTrailingBlanks(r.PostCode);
    c.telephone = WithoutTrailingBlanks(r.Telephone);
    c.birthdate = r.Birthdate;
    c.weddingAnv = r.WeddingAnv;
    c.refCode = r.RefCode;
    std::string information = WithoutTrailingBlanks(r.Information);
    c.information1 = information.substr(0, InformationLine);
    if (information.size() > InformationLine) c.information2 = information.substr(InformationLine);
    return c;
}

void WriteBack(const Copies& c, AddressRecord& r) {
    StoreText(r.Name, c.name, NameWidth);
    StoreText(r.Address, c.address, AddressWidth);
    StoreText(r.District, c.district, DistrictWidth);
    StoreText(r.City, c.city, CityWidth);
    StoreText(r.County, c.county, CountyWidth);
    StoreText(r.PostCode, c.postCode, PostCodeWidth);
    StoreText(r.Telephone, c.telephone, TelephoneWidth);
    r.Birthdate = c.birthdate;
    r.WeddingAnv = c.weddingAnv;
    r.RefCode = c.refCode;
    StoreText(r.Information, c.information1 + c.information2, InformationWidth);
}

void DrawRecordWindow(EditMode mode) {
    const Colour& w = WindowColour;
    ui::OpenWindow(3, 3, 77, 21, w.fg, w.bg, 2);
    ui::WriteCentred(3, w.fg, w.bg, mode == EditMode::New ? " New Record " : " Modify Record ");
    for (const FieldPlace& place : Places) {
        if (place.label) ui::WriteAt(LabelColumn, place.row, w.fg, w.bg, place.label);
    }
    ui::WriteAt(LabelColumn, 19, w.fg, w.bg,
                " ALT D : Erase Current Field      ALT E : Erase All Fields");
    ui::WriteAt(LabelColumn, 20, w.fg, w.bg,
                " [ESC] : Abort                    F10   : Store Record");
}

void BuildForm(Copies& c) {
    ui::Create_Fields(FieldCount);
    // Empty dates and Ref Code pass and are stored as 0; a Ref Code of 0
    // shows as "0".
    ui::Set_Options(ui::form_option::EmptyAllowed);
    ui::Set_Colours(ActiveFieldColour.fg, ActiveFieldColour.bg, FieldColour.fg, FieldColour.bg,
                    MessageLineColour.fg, MessageLineColour.bg);
    // A ring: up and previous lead to the field before, down and next to the
    // one after, from the second Information line round to Name.
    for (int id = 1; id <= FieldCount; ++id) {
        int before = id == 1 ? FieldCount : id - 1;
        int after = id == FieldCount ? 1 : id + 1;
        ui::Add_Field(id, before, after, before, after, FieldColumn,
                      Places[static_cast<std::size_t>(id - 1)].row);
    }
    const std::string text40(40, '*');
    const std::string capitals40(40, '!');
    const std::string text50(InformationLine, '*');
    ui::Add_String_Field(1, c.name, text40);
    ui::Add_String_Field(2, c.address, text40);
    ui::Add_String_Field(3, c.district, text40);
    ui::Add_String_Field(4, c.city, capitals40);
    ui::Add_String_Field(5, c.county, capitals40);
    ui::Add_String_Field(6, c.postCode, "!!!!!!!!!!");
    ui::Add_String_Field(7, c.telephone, "TTTTTTTTTTTTTTTTTTTT");
    ui::Add_Date_Field(8, c.birthdate, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Add_Date_Field(9, c.weddingAnv, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Add_Word_Field(10, c.refCode, "", 0, LargestRefCode);
    ui::Add_String_Field(11, c.information1, text50);
    ui::Add_String_Field(12, c.information2, text50);
    ui::Allow_Escape(true);
    ui::Set_Beep(true);
    ui::Set_Options(ui::form_option::EraseAll);
}

bool Abandoned(ui::KeyCode key) {
    return key == ui::key::Escape || key == ui::key::MouseRightButton;
}

// The new record goes directly behind the current one and becomes current.
void InsertEmptyRecord() {
    AddressRecord empty;
    for (int slot = CurrentIndex + 1; slot <= RecordCount; ++slot) ++RecordTable[slot]->Position;
    empty.Position = static_cast<std::uint16_t>(CurrentIndex + 1);
    CreateRecord(empty, RecordCount + 1);
    ++RecordCount;
    OrderByPosition();
    if (RecordCount == 1) {
        CurrentIndex = 1;
    } else {
        ++CurrentIndex;
    }
}

// Moves the current record to the last slot and frees it; the records behind
// it close up.
void RemoveCurrentRecord() {
    RecordTable[CurrentIndex]->Position = DeletedPosition;
    OrderByPosition();
    FreeRecord(RecordCount);
    --RecordCount;
}

AddressRecord* CurrentRecord() {
    if (RecordCount < 1 || CurrentIndex < 1 || CurrentIndex > RecordCount) return nullptr;
    return RecordTable[CurrentIndex].get();
}

Changed SetCurrentTag(std::uint8_t tagged) {
    AddressRecord* record = CurrentRecord();
    if (!record || record->Tagged == tagged) return Changed::Nothing;
    record->Tagged = tagged;
    TaggedCount += tagged ? 1 : -1;
    ui::DoneTone();
    return Changed::CurrentRow | Changed::Status;
}

Changed SetAllTags(std::uint8_t tagged) {
    for (int slot = 1; slot <= RecordCount; ++slot) RecordTable[slot]->Tagged = tagged;
    TaggedCount = tagged ? RecordCount : 0;
    ui::DoneTone();
    return Changed::Records | Changed::Status;
}

}  // namespace

Changed EditRecord(EditMode mode) {
    HelpContext = help::RecordEditor;
    if (!MemoryCheck()) {
        AskBackup();
        return Changed::Nothing;
    }
    bool adding = mode == EditMode::New;
    if (adding && RecordCount + 1 > MaxRecords) {
        ui::ShowMessage(28, 11, WindowColour.fg, WindowColour.bg, 7, " No More Records Allowed. ");
        return Changed::Nothing;
    }
    if (!adding && !CurrentRecord()) return Changed::Nothing;

    Unhighlight(CurrentIndex);
    if (adding) InsertEmptyRecord();

    DrawRecordWindow(mode);
    Copies copies = TakeCopies(*RecordTable[CurrentIndex]);
    BuildForm(copies);

    ui::SetViewport(1, 1, ui::ScreenColumns, ui::ScreenRows);
    ui::CursorOn();
    try {
        ui::Process_Input(1);
    } catch (const platform::ProgramExit& end) {
        // A signal ends the program while the form is open: the record that
        // was never finished is not one of the session's to keep.
        if (adding && end.signal != 0) RemoveCurrentRecord();
        throw;
    }
    ui::CursorOff();

    if (Abandoned(ui::LastFormKey())) {
        if (adding) {
            RemoveCurrentRecord();
            if (CurrentIndex != 1) --CurrentIndex;
        }
    } else {
        WriteBack(copies, *RecordTable[CurrentIndex]);
    }

    ui::Dispose_fields();
    ui::CloseWindow();
    SetRecordAreaViewport();
    RenumberPositions();
    return Changed::Records | Changed::Status;
}

Changed DeleteCurrentRecord() {
    AddressRecord* record = CurrentRecord();
    if (!record) return Changed::Nothing;
    Unhighlight(CurrentIndex);
    if (record->Tagged == 1) --TaggedCount;
    RemoveCurrentRecord();
    if (RecordCount > 0) {
        // The list follows the deletion of its top record by moving up one,
        // as the Up key would.
        if (CurrentIndex == TopIndex && TopIndex > 1) PreviousRecord();
        if (CurrentIndex == RecordCount + 1 && CurrentIndex > 1) --CurrentIndex;
    }
    RenumberPositions();
    ui::DoneTone();
    return Changed::Records | Changed::Status;
}

Changed DeleteTaggedRecords() {
    RenumberPositions();
    for (int slot = 1; slot <= RecordCount; ++slot) {
        if (RecordTable[slot]->Tagged == 1) RecordTable[slot]->Position = DeletedPosition;
    }
    OrderByPosition();
    const int before = RecordCount;
    for (int slot = 1; slot <= before; ++slot) {
        if (RecordTable[slot] && RecordTable[slot]->Position == DeletedPosition) {
            FreeRecord(slot);
            --RecordCount;
        }
    }
    RenumberPositions();
    TopIndex = 1;
    CurrentIndex = 1;
    TaggedCount = 0;
    for (int slot = 1; slot <= RecordCount; ++slot) TaggedCount += RecordTable[slot]->Tagged;
    ui::DoneTone();
    return Changed::Records | Changed::Status;
}

Changed DeleteAllRecords() {
    for (int slot = 1; slot <= RecordCount; ++slot) FreeRecord(slot);
    RecordCount = 0;
    TaggedCount = 0;
    CurrentIndex = 1;
    TopIndex = 1;
    ui::DoneTone();
    return Changed::Records | Changed::Status;
}

Changed TagCurrentRecord() {
    return SetCurrentTag(1);
}

Changed UntagCurrentRecord() {
    return SetCurrentTag(0);
}

Changed TagAllRecords() {
    return SetAllTags(1);
}

Changed UntagAllRecords() {
    return SetAllTags(0);
}

}  // namespace velt
