#include "screens/menus.h"

namespace velt {

ui::Menu MainMenu, EditMenu, PrintMenu, DeleteMenu, TagMenu, UntagMenu, SortMenu, SortField1Menu,
    SortField2Menu, SearchMenu, SearchFieldMenu, ExportMenu, ExportDataMenu, FileFormatMenu;

namespace {

// Every menu is sized by the engine when it first opens.
void Define(ui::Menu& menu, const char* title) {
    ui::Define_Menu(menu, title, 0, 0);
}

void Pick(ui::Menu& menu, const char* text, ui::KeyCode hotKey, std::uint16_t code,
          ui::Menu* submenu = nullptr) {
    ui::Add_Pick(menu, text, true, hotKey, code, submenu);
}

void Separator(ui::Menu& menu) {
    ui::Add_Pick(menu, "-", true, 0, 0, nullptr);
}

// The two sort-field menus, alike but for None, which only the second key
// has: the four keys, the two orders and Reset take the codes from `first`
// on, in that order, and None takes the code after Reset.
void SortFieldPicks(ui::Menu& menu, std::uint16_t first, bool withNone) {
    Pick(menu, "Name         ", 0, first);
    Pick(menu, "Ref Code     ", 0, first + 1);
    Pick(menu, "Birthdate    ", 0, first + 2);
    Pick(menu, "Wedding Anv  ", 0, first + 3);
    if (withNone) Pick(menu, "None         ", 0, first + 7);
    Separator(menu);
    Pick(menu, "Accending    ", 0, first + 4);
    Pick(menu, "Decending    ", 0, first + 5);
    Separator(menu);
    Pick(menu, "Reset        ", 0, first + 6);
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

    Pick(MainMenu, "Edit            ", F5, 1, &EditMenu);
    Pick(MainMenu, "Print           ", 197, 2, &PrintMenu);
    Pick(MainMenu, "sOrt            ", AltO, 3);
    Pick(MainMenu, "Search          ", AltD, 70);
    Pick(MainMenu, "eXport          ", AltX, 100);
    Pick(MainMenu, "Backup database ", AltS, 4);
    Separator(MainMenu);
    Pick(MainMenu, "Configuration   ", AltC, 5);
    Separator(MainMenu);
    Pick(MainMenu, "Quit            ", AltQ, 6);

    Pick(EditMenu, "Add Record    ", F3, 7);
    Pick(EditMenu, "Modify Record ", F5, 8);
    Pick(EditMenu, "Delete Record ", F4, 9, &DeleteMenu);
    Pick(EditMenu, "Tag Record    ", 0, 10, &TagMenu);
    Pick(EditMenu, "Un-Tag Record ", 0, 11, &UntagMenu);

    Pick(PrintMenu, "Current Record ", 0, 14);
    Pick(PrintMenu, "Tagged Records ", 0, 13);
    Pick(PrintMenu, "All Records    ", 0, 12);

    Pick(DeleteMenu, "Current Record ", 0, 30);
    Pick(DeleteMenu, "Tagged Records ", 0, 29);
    Pick(DeleteMenu, "All Records    ", 0, 28);

    Pick(TagMenu, "Current Record ", CtrlT, 32);
    Pick(TagMenu, "All Records    ", AltT, 31);

    Pick(UntagMenu, "Current Record ", CtrlU, 34);
    Pick(UntagMenu, "All Records    ", AltU, 33);

    Pick(SortMenu, "Sort Field 1  ", 0, 40, &SortField1Menu);
    Pick(SortMenu, "Sort Field 2  ", 0, 41, &SortField2Menu);
    Separator(SortMenu);
    Pick(SortMenu, "Sort Database ", 0, 42);

    SortFieldPicks(SortField1Menu, 50, false);
    SortFieldPicks(SortField2Menu, 60, true);

    Pick(SearchMenu, "search Field ", 0, 71, &SearchFieldMenu);
    Pick(SearchMenu, "search String", 0, 72);
    Pick(SearchMenu, "Do Search    ", 0, 73);

    const char* fields[] = {" Name       ", " Address    ", " District   ", " City       ",
                            " cOunty     ", " Post Code  ", " Telephone  ", " Birthdate  ",
                            " Wedding    ", " Info       ", " Ref Code   "};
    std::uint16_t code = 74;
    for (const char* field : fields) Pick(SearchFieldMenu, field, 0, code++);

    Pick(ExportMenu, " Export Data ", 0, 101, &ExportDataMenu);
    Pick(ExportMenu, " File Format ", 0, 102, &FileFormatMenu);
    Pick(ExportMenu, " Do Export   ", 0, 103);

    Pick(ExportDataMenu, " All Records      ", 0, 104);
    Pick(ExportDataMenu, " Tagged Records   ", 0, 105);

    Pick(FileFormatMenu, "ASCII Comma    ", 0, 106);
    Pick(FileFormatMenu, "ASCII Line     ", 0, 107);
    Pick(FileFormatMenu, "PC File+ 3.0   ", 0, 108);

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
