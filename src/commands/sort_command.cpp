#include "commands/sort_command.h"

#include <string>

#include "model/record_table.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "screens/menus.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"

namespace velt {

namespace {

constexpr char CheckMark = static_cast<char>(251);

// The words of the field and order picks; each pick text is the word in 12
// columns and a 13th that is a blank or the check mark.
constexpr const char* FieldWords[] = {"Name", "Ref Code", "Birthdate", "Wedding Anv", "None"};
constexpr const char* OrderWords[] = {"Accending", "Decending"};

std::string PickText(const char* word, bool marked) {
    std::string text(word);
    text.resize(12, ' ');
    text += marked ? CheckMark : ' ';
    return text;
}

// Fields in the order of the picks: Name, Ref Code, Birthdate, Wedding Anv,
// and for the second key None.
constexpr SortField PickFields[] = {SortField::Name, SortField::RefCode, SortField::Birthdate,
                                    SortField::WeddingAnv, SortField::None};

// Marks `chosen` (1-based within the group) among `count` picks starting at
// pick `first`; every pick of the group is rewritten without its mark first.
void MarkGroup(ui::Menu& menu, int first, const char* const* words, int count, int chosen) {
    for (int i = 0; i < count; ++i) ui::Set_Pick_Text(menu, first + i, PickText(words[i], false));
    ui::Set_Pick_Text(menu, first + chosen - 1, PickText(words[chosen - 1], true));
}

void MarkField1(int chosen) {
    MarkGroup(SortField1Menu, 1, FieldWords, 4, chosen);
}
void MarkOrder1(int chosen) {
    MarkGroup(SortField1Menu, 6, OrderWords, 2, chosen);
}
void MarkField2(int chosen) {
    MarkGroup(SortField2Menu, 1, FieldWords, 5, chosen);
}
void MarkOrder2(int chosen) {
    MarkGroup(SortField2Menu, 7, OrderWords, 2, chosen);
}

SortOrder OrderOf(int chosen) {
    return chosen == 1 ? SortOrder::Ascending : SortOrder::Descending;
}

}  // namespace

void ResetSortKeys() {
    SortSpec.Field1 = SortField::Name;
    SortSpec.Order1 = SortOrder::Ascending;
    SortSpec.Field2 = SortField::None;
    SortSpec.Order2 = SortOrder::Ascending;
}

int SortPick(std::uint16_t code) {
    if (code == 42) {
        SortRecords();
        ui::DoneTone();
        return ui::MenuResult::CloseAll;
    }
    if (code >= 50 && code <= 53) {
        int chosen = code - 49;
        SortSpec.Field1 = PickFields[chosen - 1];
        MarkField1(chosen);
    } else if (code == 54 || code == 55) {
        int chosen = code - 53;
        SortSpec.Order1 = OrderOf(chosen);
        MarkOrder1(chosen);
    } else if (code == 56) {
        SortSpec.Field1 = SortField::Name;
        SortSpec.Order1 = SortOrder::Ascending;
        MarkField1(1);
        MarkOrder1(1);
    } else if ((code >= 60 && code <= 63) || code == 67) {
        int chosen = code == 67 ? 5 : code - 59;
        SortSpec.Field2 = PickFields[chosen - 1];
        MarkField2(chosen);
    } else if (code == 64 || code == 65) {
        int chosen = code - 63;
        SortSpec.Order2 = OrderOf(chosen);
        MarkOrder2(chosen);
    } else if (code == 66) {
        SortSpec.Field2 = SortField::None;
        SortSpec.Order2 = SortOrder::Ascending;
        MarkField2(5);
        MarkOrder2(1);
    } else {
        return ui::MenuResult::Stay;
    }
    return ui::MenuResult::RedrawMenu;
}

void SortCommand() {
    if (!MemoryCheck()) return;
    // The sort menus stay on the screen while their picks act, so the user
    // sees the check marks move.
    ui::MenuSettings.CloseBeforeAction = false;
    ResetSortKeys();
    MarkField1(1);
    MarkField2(5);
    MarkOrder1(1);
    MarkOrder2(1);
    ui::Run_Menu(SortMenu);
    ui::MenuSettings.CloseBeforeAction = true;
    RedrawRecords();
}

}  // namespace velt
