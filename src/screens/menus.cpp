/*
 * Fills the session's menus and adjusts them while the program runs. BuildMenus titles every menu,
 * adds the picks in display order and sets the engine's shared settings; SetMenuColours fills in
 * the colours apart from that. A pick carries a numeric code for the command table and, where the
 * engine is to open a further box, a submenu from the same Menus object. DisableRecordPicks and
 * EnableRecordPicks find their picks by position, so they work only after BuildMenus and depend on
 * the order in which it adds them.
 */
#include "screens/menus.h"

#include <iterator>

#include "model/pick_codes.h"
#include "model/record_fields.h"

namespace velt {

namespace {

// Every menu is sized by the engine when it first opens.
void Define(ui::Menu& menu, const char* title) {
    ui::Define_Menu(menu, title, 0, 0);
}

// Each pick starts active, and its code goes to the engine as a plain 16-bit number. Without a
// submenu argument the pick opens no further box.
void Pick(ui::Toolkit& tk, ui::Menu& menu, const char* text, ui::KeyCode hotKey, PickCode code,
          ui::Menu* submenu = nullptr) {
    ui::Add_Pick(tk, menu, text, true, hotKey, static_cast<std::uint16_t>(code), submenu);
}

// A dividing line goes in through Add_Pick like a real pick, with no key and code 0.
void Separator(ui::Toolkit& tk, ui::Menu& menu) {
    ui::Add_Pick(tk, menu, "-", true, 0, 0, nullptr);
}

// The codes of one sort-field menu; only the second key has None.
struct SortFieldCodes {
    // The initialisers below fill these by position, so a new member must be added at the same
    // place in both. PickCode::None in the none member means that the menu has no such pick.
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
void SortFieldPicks(ui::Toolkit& tk, ui::Menu& menu, const SortFieldCodes& codes) {
    Pick(tk, menu, "Name         ", 0, codes.name);
    Pick(tk, menu, "Ref Code     ", 0, codes.refCode);
    Pick(tk, menu, "Birthdate    ", 0, codes.birthdate);
    Pick(tk, menu, "Wedding Anv  ", 0, codes.weddingAnv);
    // Leaving this pick out moves the later ones up by one: "Accending" is the sixth entry of the
    // first menu and the seventh of the second. Code that addresses these picks by position must
    // allow for that.
    if (codes.none != PickCode::None) Pick(tk, menu, "None         ", 0, codes.none);
    Separator(tk, menu);
    Pick(tk, menu, "Accending    ", 0, codes.ascending);
    Pick(tk, menu, "Decending    ", 0, codes.descending);
    Separator(tk, menu);
    Pick(tk, menu, "Reset        ", 0, codes.reset);
}

// The record picks of the main and edit menus, and the hot keys they carry
// while records exist. 197 is no key's code: "Print" has only its letter.
struct RecordPick {
    // A pointer to a member, not to a menu, so that one constant table serves whichever Menus
    // object is passed in.
    ui::Menu Menus::*menu;
    int pick;
    ui::KeyCode hotKey;
};
// The pick numbers count from 1 in the order of BuildMenus: MainMenu 2 is "Print" and EditMenu 2
// is "Modify Record". Inserting a pick before these, or changing a hot key there, means changing
// this table too. "Edit" and "Add Record" are left out, so a first record can still be added to an
// empty table.
const RecordPick RecordPicks[] = {
    {&Menus::MainMenu, 2, 197},
    {&Menus::MainMenu, 3, ui::key::AltO},
    {&Menus::MainMenu, 4, ui::key::AltD},
    {&Menus::MainMenu, 5, ui::key::AltX},
    {&Menus::EditMenu, 2, ui::key::F5},
    {&Menus::EditMenu, 3, ui::key::F4},
    {&Menus::EditMenu, 4, 0},
    {&Menus::EditMenu, 5, 0},
};

}  // namespace

void BuildMenus(ui::Toolkit& tk, Menus& menus) {
    using namespace ui::key;
    // All the menus are defined before any pick is added, so a pick can name a submenu whose own
    // picks come further down.
    Define(menus.MainMenu, " Main Menu ");
    Define(menus.EditMenu, " Edit ");
    Define(menus.PrintMenu, " Print ");
    Define(menus.DeleteMenu, " Delete ");
    Define(menus.TagMenu, " Tag ");
    Define(menus.UntagMenu, " Un-Tag ");
    Define(menus.SortMenu, " Sort ");
    Define(menus.SortField1Menu, " Sort Field 1 ");
    Define(menus.SortField2Menu, " Sort Field 2 ");
    Define(menus.SearchMenu, " Search ");
    Define(menus.SearchFieldMenu, " Search Field ");
    Define(menus.ExportMenu, " Export ");
    Define(menus.ExportDataMenu, " Data ");
    Define(menus.FileFormatMenu, " File Format ");

    Pick(tk, menus.MainMenu, "Edit            ", F5, PickCode::EditMenu, &menus.EditMenu);
    Pick(tk, menus.MainMenu, "Print           ", 197, PickCode::PrintMenu, &menus.PrintMenu);
    // Sort, Search and Export pass a code but no submenu, unlike Edit and Print. Their boxes are
    // built below but are not opened by the engine from this pick.
    Pick(tk, menus.MainMenu, "sOrt            ", AltO, PickCode::Sort);
    Pick(tk, menus.MainMenu, "Search          ", AltD, PickCode::Search);
    Pick(tk, menus.MainMenu, "eXport          ", AltX, PickCode::Export);
    Pick(tk, menus.MainMenu, "Backup database ", AltS, PickCode::Backup);
    Separator(tk, menus.MainMenu);
    Pick(tk, menus.MainMenu, "Configuration   ", AltC, PickCode::Configuration);
    Separator(tk, menus.MainMenu);
    Pick(tk, menus.MainMenu, "Quit            ", AltQ, PickCode::Quit);

    Pick(tk, menus.EditMenu, "Add Record    ", F3, PickCode::AddRecord);
    Pick(tk, menus.EditMenu, "Modify Record ", F5, PickCode::ModifyRecord);
    Pick(tk, menus.EditMenu, "Delete Record ", F4, PickCode::DeleteMenu, &menus.DeleteMenu);
    Pick(tk, menus.EditMenu, "Tag Record    ", 0, PickCode::TagMenu, &menus.TagMenu);
    Pick(tk, menus.EditMenu, "Un-Tag Record ", 0, PickCode::UntagMenu, &menus.UntagMenu);

    Pick(tk, menus.PrintMenu, "Current Record ", 0, PickCode::PrintCurrent);
    Pick(tk, menus.PrintMenu, "Tagged Records ", 0, PickCode::PrintTagged);
    Pick(tk, menus.PrintMenu, "All Records    ", 0, PickCode::PrintAll);

    Pick(tk, menus.DeleteMenu, "Current Record ", 0, PickCode::DeleteCurrent);
    Pick(tk, menus.DeleteMenu, "Tagged Records ", 0, PickCode::DeleteTagged);
    Pick(tk, menus.DeleteMenu, "All Records    ", 0, PickCode::DeleteAll);

    Pick(tk, menus.TagMenu, "Current Record ", CtrlT, PickCode::TagCurrent);
    Pick(tk, menus.TagMenu, "All Records    ", AltT, PickCode::TagAll);

    Pick(tk, menus.UntagMenu, "Current Record ", CtrlU, PickCode::UntagCurrent);
    Pick(tk, menus.UntagMenu, "All Records    ", AltU, PickCode::UntagAll);

    Pick(tk, menus.SortMenu, "Sort Field 1  ", 0, PickCode::SortField1Menu, &menus.SortField1Menu);
    Pick(tk, menus.SortMenu, "Sort Field 2  ", 0, PickCode::SortField2Menu, &menus.SortField2Menu);
    Separator(tk, menus.SortMenu);
    Pick(tk, menus.SortMenu, "Sort Database ", 0, PickCode::SortDatabase);

    SortFieldPicks(tk, menus.SortField1Menu, Field1Codes);
    SortFieldPicks(tk, menus.SortField2Menu, Field2Codes);

    Pick(tk, menus.SearchMenu, "search Field ", 0, PickCode::SearchFieldMenu,
         &menus.SearchFieldMenu);
    Pick(tk, menus.SearchMenu, "search String", 0, PickCode::SearchString);
    Pick(tk, menus.SearchMenu, "Do Search    ", 0, PickCode::DoSearch);

    // In the order of the fields' picks; the search command gives the picks
    // their texts again, with the check mark, each time before it shows them.
    const PickCode fieldCodes[] = {
        PickCode::SearchName,      PickCode::SearchAddress,   PickCode::SearchDistrict,
        PickCode::SearchCity,      PickCode::SearchCounty,    PickCode::SearchPostCode,
        PickCode::SearchTelephone, PickCode::SearchBirthdate, PickCode::SearchWedding,
        PickCode::SearchInfo,      PickCode::SearchRefCode};
    // This compares lengths only: a search field added without a code stops the build, but two
    // entries in the wrong order would pass and give a pick its neighbour's code.
    static_assert(std::size(fieldCodes) == SearchFieldOrder.size());
    for (std::size_t i = 0; i < SearchFieldOrder.size(); ++i) {
        // Entry i of both lists describes the same pick, so the text shown and the code returned
        // stay together.
        Pick(tk, menus.SearchFieldMenu, SearchPickText(FieldOf(SearchFieldOrder[i])).c_str(), 0,
             fieldCodes[i]);
    }

    Pick(tk, menus.ExportMenu, " Export Data ", 0, PickCode::ExportDataMenu, &menus.ExportDataMenu);
    Pick(tk, menus.ExportMenu, " File Format ", 0, PickCode::FileFormatMenu, &menus.FileFormatMenu);
    Pick(tk, menus.ExportMenu, " Do Export   ", 0, PickCode::DoExport);

    Pick(tk, menus.ExportDataMenu, " All Records      ", 0, PickCode::ExportAll);
    Pick(tk, menus.ExportDataMenu, " Tagged Records   ", 0, PickCode::ExportTagged);

    Pick(tk, menus.FileFormatMenu, "ASCII Comma    ", 0, PickCode::FormatComma);
    Pick(tk, menus.FileFormatMenu, "ASCII Line     ", 0, PickCode::FormatLine);
    Pick(tk, menus.FileFormatMenu, "PC File+ 3.0   ", 0, PickCode::FormatPcFile);

    // These settings belong to the toolkit, not to one menu, so they hold for every menu run on it
    // until something changes them.
    ui::MenuSettingsRecord& s = tk.MenuSettings;
    s.Left = 1;
    s.Top = 1;
    s.CascadeRight = true;
    s.EscClosesTop = true;
    s.BoxStyle = 2;
    s.LeftMark = ' ';
    s.RightMark = ' ';
    // Every box is gone before a pick acts, except in the menus kept open.
    s.CloseBeforeAction = true;
}

void SetMenuColours(ui::Toolkit& tk, bool monochrome) {
    // Only the colour members are written here, so the box places and closing rules that
    // BuildMenus sets are left alone, whichever of the two runs first.
    ui::MenuSettingsRecord& s = tk.MenuSettings;
    if (monochrome) {
        s.BorderFg = 15, s.BorderBg = 0;
        s.PickFg = 0, s.PickBg = 7;
        s.BarFg = 15, s.BarBg = 0;
    } else {
        s.BorderFg = 15, s.BorderBg = 1;
        s.PickFg = 7, s.PickBg = 1;
        s.BarFg = 15, s.BarBg = 3;
    }
    // These two are the same in both schemes.
    s.InactiveFg = 0;
    s.HotFg = 15;
}

void DisableRecordPicks(ui::Toolkit& tk, Menus& menus) {
    // The hot key is taken away along with the active flag, so a disabled pick keeps no key of its
    // own.
    for (const RecordPick& p : RecordPicks) {
        ui::Set_Pick_Active(tk, menus.*p.menu, p.pick, false);
        ui::Set_Pick_Key(tk, menus.*p.menu, p.pick, 0);
    }
}

// The hot keys come back from the table because disabling has overwritten those in the menus with
// 0. Calling this twice in a row changes nothing more.
void EnableRecordPicks(ui::Toolkit& tk, Menus& menus) {
    for (const RecordPick& p : RecordPicks) {
        ui::Set_Pick_Active(tk, menus.*p.menu, p.pick, true);
        ui::Set_Pick_Key(tk, menus.*p.menu, p.pick, p.hotKey);
    }
}

}  // namespace velt
