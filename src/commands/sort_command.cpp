#include "commands/sort_command.h"

#include <string>

#include "model/record_table.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "screens/menu_kept_open.h"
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

// The 1-based place of the field among the picks.
int PickOf(SortField field) {
    int place = 1;
    while (place < 5 && PickFields[place - 1] != field) ++place;
    return place;
}

// Marks `chosen` (1-based within the group) among `count` picks starting at
// pick `first`; every pick of the group is rewritten without its mark first.
void MarkGroup(ui::Toolkit& tk, ui::Menu& menu, int first, const char* const* words, int count,
               int chosen) {
    for (int i = 0; i < count; ++i)
        ui::Set_Pick_Text(tk, menu, first + i, PickText(words[i], false));
    ui::Set_Pick_Text(tk, menu, first + chosen - 1, PickText(words[chosen - 1], true));
}

// Each sort key's menu: its field picks from pick 1 on, its order picks
// after the separator.
struct KeyMenu {
    ui::Menu& menu;
    int fieldCount;
    int firstOrder;
};

KeyMenu MenuOf(Menus& menus, SortKey key) {
    if (key == SortKey::First) return {menus.SortField1Menu, 4, 6};
    return {menus.SortField2Menu, 5, 7};
}

void MarkField(ui::Toolkit& tk, Menus& menus, SortKey key, SortField field) {
    KeyMenu m = MenuOf(menus, key);
    MarkGroup(tk, m.menu, 1, FieldWords, m.fieldCount, PickOf(field));
}

void MarkOrder(ui::Toolkit& tk, Menus& menus, SortKey key, SortOrder order) {
    KeyMenu m = MenuOf(menus, key);
    MarkGroup(tk, m.menu, m.firstOrder, OrderWords, 2, order == SortOrder::Ascending ? 1 : 2);
}

SortField& FieldOf(SortKeys& keys, SortKey key) {
    return key == SortKey::First ? keys.Field1 : keys.Field2;
}

SortOrder& OrderOf(SortKeys& keys, SortKey key) {
    return key == SortKey::First ? keys.Order1 : keys.Order2;
}

}  // namespace

void ResetSortKeys(SortKeys& keys) {
    keys.Field1 = SortField::Name;
    keys.Order1 = SortOrder::Ascending;
    keys.Field2 = SortField::None;
    keys.Order2 = SortOrder::Ascending;
}

Changed ChooseSortField(Session& session, SortKey key, SortField field) {
    ui::Toolkit& tk = session.toolkit;
    FieldOf(session.book.SortSpec, key) = field;
    MarkField(tk, session.menus, key, field);
    return Changed::Nothing;
}

Changed ChooseSortOrder(Session& session, SortKey key, SortOrder order) {
    ui::Toolkit& tk = session.toolkit;
    OrderOf(session.book.SortSpec, key) = order;
    MarkOrder(tk, session.menus, key, order);
    return Changed::Nothing;
}

Changed ResetSortKey(Session& session, SortKey key) {
    ChooseSortField(session, key, key == SortKey::First ? SortField::Name : SortField::None);
    return ChooseSortOrder(session, key, SortOrder::Ascending);
}

Changed SortDatabase(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    SortRecords(session.book);
    ui::DoneTone(tk);
    return Changed::Records;
}

Changed SortCommand(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    if (!MemoryCheck(tk, session.palette, *session.machine.memory)) return Changed::Nothing;
    ResetSortKeys(session.book.SortSpec);
    MarkField(tk, session.menus, SortKey::First, SortField::Name);
    MarkField(tk, session.menus, SortKey::Second, SortField::None);
    MarkOrder(tk, session.menus, SortKey::First, SortOrder::Ascending);
    MarkOrder(tk, session.menus, SortKey::Second, SortOrder::Ascending);
    // The sort menus stay on the screen while their picks act, so the user
    // sees the check marks move.
    RunMenuKeptOpen(tk, session.menus.SortMenu);
    return Changed::Records;
}

}  // namespace velt
