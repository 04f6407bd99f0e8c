#include "screens/menus.h"

#include <iterator>

#include "model/pick_codes.h"
#include "model/record_fields.h"

namespace velt {

ui::Menu MainMenu, EditMenu, PrintMenu, DeleteMenu, TagMenu, UntagMenu, SortMenu, SortField1Menu,
    SortField2Menu, SearchMenu, SearchFieldMenu, ExportMenu, ExportDataMenu, FileFormatMenu;

namespace {

// Every menu is sized by the engine when it first opens.
void Define(ui::Menu& menu, const char* title) {
    ui::Define_Menu(menu, title, 0, 0);
}

void Pick(ui::Menu& menu, const char* text, ui::KeyCode hotKey, PickCode code,
          ui::Menu* submenu = nullptr) {
    ui::Add_Pick(menu, text, true, hotKey, static_cast<std::uint16_t>(code), submenu);
}

void Separator(ui::Menu& menu) {
    ui::Add_Pick(menu, "-", true, 0, 0, nullptr);
}

// The codes of one sort-field menu; only the second key has None.
struct SortFieldCodes {
    PickCode name, refCode, birthdate, weddingAnv, none, ascending, descending, reset;
};
constexpr SortFieldCodes Field1Codes = {
    PickCode::Sort1Name,       PickCode::Sort1RefCode, PickCode::Sort1Birthdate,
    PickCode::Sort1WeddingAnv, PickCode::None,         PickCode::Sort1Ascending,
    PickCode::Sort1Descending, PickCode::Sort1Reset};
constexpr SortFieldCodes Field2Codes = {PickCode::Sort2Name,       PickCode::Sort2RefCode,
                                        PickCode::Sort2Birthdate,  PickCode::Sort2WeddingAnv,
                                        PickCode::Sort2None,       PickCode::Sort2Ascending,
                                        PickCode::Sort2Descending, PickCode::Sort2Reset};

// The two sort-field menus, alike but for None.
void SortFieldPicks(ui::Menu& menu, const SortFieldCodes& codes) {
    Pick(menu, "Name         ", 0, codes.name);
    Pick(menu, "Ref Code     ", 0, codes.refCode);
    Pick(menu, "Birthdate    ", 0, codes.birthdate);
    Pick(menu, "Wedding Anv  ", 0, codes.weddingAnv);
    if (codes.none != PickCode::None) Pick(menu, "None         ", 0, codes.none);
    Separator(menu);
    Pick(menu, "Accending    ", 0, codes.ascending);
    Pick(menu, "Decending    ", 0, codes.descending);
    Separator(menu);
    Pick(menu, "Reset        ", 0, codes.reset);
}

// The record picks of the main and edit menus, and the hot keys they carry
// while records exist. 197 is no key's code: "Print" has only its letter.
struct RecordPick {
    ui::Menu* menu;
    int pick;
    ui::KeyCode hotKey;
};
const RecordPick RecordPicks[] = {
    {&MainMenu, 2, 197},
    {&MainMenu, 3, ui::key::AltO},
    {&MainMenu, 4, ui::key::AltD},
    {&MainMenu, 5, ui::key::AltX},
    {&EditMenu, 2, ui::key::F5},
    {&EditMenu, 3, ui::key::F4},
    {&EditMenu, 4, 0},
    {&EditMenu, 5, 0},
};

}  // namespace

void BuildMenus() {
    using namespace ui::key;
    Define(MainMenu, " Main Menu ");
    Define(EditMenu, " Edit ");
    Define(PrintMenu, " Print ");
    Define(DeleteMenu, " Delete ");
    Define(TagMenu, " Tag ");
    Define(UntagMenu, " Un-Tag ");
    Define(SortMenu, " Sort ");
    Define(SortField1Menu, " Sort Field 1 ");
    Define(SortField2Menu, " Sort Field 2 ");
    Define(SearchMenu, " Search ");
    Define(SearchFieldMenu, " Search Field ");
    Define(ExportMenu, " Export ");
    Define(ExportDataMenu, " Data ");
    Define(FileFormatMenu, " File Format ");

    Pick(MainMenu, "Edit            ", F5, PickCode::EditMenu, &EditMenu);
    Pick(MainMenu, "Print           ", 197, PickCode::PrintMenu, &PrintMenu);
    Pick(MainMenu, "sOrt            ", AltO, PickCode::Sort);
    Pick(MainMenu, "Search          ", AltD, PickCode::Search);
    Pick(MainMenu, "eXport          ", AltX, PickCode::Export);
    Pick(MainMenu, "Backup database ", AltS, PickCode::Backup);
    Separator(MainMenu);
    Pick(MainMenu, "Configuration   ", AltC, PickCode::Configuration);
    Separator(MainMenu);
    Pick(MainMenu, "Quit            ", AltQ, PickCode::Quit);

    Pick(EditMenu, "Add Record    ", F3, PickCode::AddRecord);
    Pick(EditMenu, "Modify Record ", F5, PickCode::ModifyRecord);
    Pick(EditMenu, "Delete Record ", F4, PickCode::DeleteMenu, &DeleteMenu);
    Pick(EditMenu, "Tag Record    ", 0, PickCode::TagMenu, &TagMenu);
    Pick(EditMenu, "Un-Tag Record ", 0, PickCode::UntagMenu, &UntagMenu);

    Pick(PrintMenu, "Current Record ", 0, PickCode::PrintCurrent);
    Pick(PrintMenu, "Tagged Records ", 0, PickCode::PrintTagged);
    Pick(PrintMenu, "All Records    ", 0, PickCode::PrintAll);

    Pick(DeleteMenu, "Current Record ", 0, PickCode::DeleteCurrent);
    Pick(DeleteMenu, "Tagged Records ", 0, PickCode::DeleteTagged);
    Pick(DeleteMenu, "All Records    ", 0, PickCode::DeleteAll);

    Pick(TagMenu, "Current Record ", CtrlT, PickCode::TagCurrent);
    Pick(TagMenu, "All Records    ", AltT, PickCode::TagAll);

    Pick(UntagMenu, "Current Record ", CtrlU, PickCode::UntagCurrent);
    Pick(UntagMenu, "All Records    ", AltU, PickCode::UntagAll);

    Pick(SortMenu, "Sort Field 1  ", 0, PickCode::SortField1Menu, &SortField1Menu);
    Pick(SortMenu, "Sort Field 2  ", 0, PickCode::SortField2Menu, &SortField2Menu);
    Separator(SortMenu);
    Pick(SortMenu, "Sort Database ", 0, PickCode::SortDatabase);

    SortFieldPicks(SortField1Menu, Field1Codes);
    SortFieldPicks(SortField2Menu, Field2Codes);

    Pick(SearchMenu, "search Field ", 0, PickCode::SearchFieldMenu, &SearchFieldMenu);
    Pick(SearchMenu, "search String", 0, PickCode::SearchString);
    Pick(SearchMenu, "Do Search    ", 0, PickCode::DoSearch);

    // In the order of the fields' picks; the search command gives the picks
    // their texts again, with the check mark, each time before it shows them.
    const PickCode fieldCodes[] = {
        PickCode::SearchName,      PickCode::SearchAddress,   PickCode::SearchDistrict,
        PickCode::SearchCity,      PickCode::SearchCounty,    PickCode::SearchPostCode,
        PickCode::SearchTelephone, PickCode::SearchBirthdate, PickCode::SearchWedding,
        PickCode::SearchInfo,      PickCode::SearchRefCode};
    static_assert(std::size(fieldCodes) == SearchFieldOrder.size());
    for (std::size_t i = 0; i < SearchFieldOrder.size(); ++i) {
        Pick(SearchFieldMenu, SearchPickText(FieldOf(SearchFieldOrder[i])).c_str(), 0,
             fieldCodes[i]);
    }

    Pick(ExportMenu, " Export Data ", 0, PickCode::ExportDataMenu, &ExportDataMenu);
    Pick(ExportMenu, " File Format ", 0, PickCode::FileFormatMenu, &FileFormatMenu);
    Pick(ExportMenu, " Do Export   ", 0, PickCode::DoExport);

    Pick(ExportDataMenu, " All Records      ", 0, PickCode::ExportAll);
    Pick(ExportDataMenu, " Tagged Records   ", 0, PickCode::ExportTagged);

    Pick(FileFormatMenu, "ASCII Comma    ", 0, PickCode::FormatComma);
    Pick(FileFormatMenu, "ASCII Line     ", 0, PickCode::FormatLine);
    Pick(FileFormatMenu, "PC File+ 3.0   ", 0, PickCode::FormatPcFile);

    ui::MenuSettingsRecord& s = ui::MenuSettings;
    s.Left = 1;
    s.Top = 1;
    s.CascadeRight = true;
    s.EscClosesTop = true;
    s.BoxStyle = 2;
    s.LeftMark = ' ';
    s.RightMark = ' ';
}

void SetMenuColours(bool monochrome) {
    ui::MenuSettingsRecord& s = ui::MenuSettings;
    if (monochrome) {
        s.BorderFg = 15, s.BorderBg = 0;
        s.PickFg = 0, s.PickBg = 7;
        s.BarFg = 15, s.BarBg = 0;
    } else {
        s.BorderFg = 15, s.BorderBg = 1;
        s.PickFg = 7, s.PickBg = 1;
        s.BarFg = 15, s.BarBg = 3;
    }
    s.InactiveFg = 0;
    s.HotFg = 15;
}

void DisableRecordPicks() {
    for (const RecordPick& p : RecordPicks) {
        ui::Set_Pick_Active(*p.menu, p.pick, false);
        ui::Set_Pick_Key(*p.menu, p.pick, 0);
    }
}

void EnableRecordPicks() {
    for (const RecordPick& p : RecordPicks) {
        ui::Set_Pick_Active(*p.menu, p.pick, true);
        ui::Set_Pick_Key(*p.menu, p.pick, p.hotKey);
    }
}

}  // namespace velt
