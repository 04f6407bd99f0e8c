#include "commands/search_command.h"

#include <stdexcept>
#include <string>

#include "model/colours.h"
#include "model/record_fields.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "screens/menu_kept_open.h"
#include "screens/menus.h"
#include "ui/dates.h"
#include "ui/form_engine.h"
#include "ui/menu_engine.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {

namespace {

// The last of a pick's thirteen characters carries the check mark.
constexpr char CheckMark = static_cast<char>(251);

void AskText(SearchChoice& choice) {
    ui::CursorOff();
    ui::Read_String(10, 10, 40, "Enter String :", 2, choice.SearchText);
    ui::CloseWindow();
}

void AskDateRange(const Palette& palette, SearchChoice& choice) {
    choice.DateFrom = 0;
    choice.DateTo = 0;
    const Colour w = palette.WindowColour;
    ui::OpenWindow(25, 7, 65, 15, w.fg, w.bg, 2);
    ui::WriteAt(30, 8, w.fg, w.bg, "Enter Date Range");
    ui::WriteAt(30, 10, w.fg, w.bg, "From  Date : ");
    ui::WriteAt(30, 11, w.fg, w.bg, "To    Date : ");
    ui::WriteAt(30, 13, w.fg, w.bg, "Enter only From date for");
    ui::WriteAt(30, 14, w.fg, w.bg, "exact date match.");

    // The option word is left as it is: whether an empty date is accepted
    // depends on what the record editor last set.
    ui::Create_Fields(2);
    ui::Set_Colours(palette.ActiveFieldColour.fg, palette.ActiveFieldColour.bg,
                    palette.FieldColour.fg, palette.FieldColour.bg, palette.MessageLineColour.fg,
                    palette.MessageLineColour.bg);
    // Each field's every neighbour is the other, so no move ends the form.
    ui::Add_Field(1, 2, 2, 2, 2, 42, 10);
    ui::Add_Field(2, 1, 1, 1, 1, 42, 11);
    ui::Add_Date_Field(1, choice.DateFrom, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Add_Date_Field(2, choice.DateTo, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Allow_Escape(true);
    ui::Set_Beep(true);
    // The ending key does not matter: after ESC the search takes whatever
    // dates the fields already handed over.
    ui::Process_Input(1);

    ui::CloseWindow();
    ui::Dispose_fields();
}

void AskNumber(SearchChoice& choice) {
    ui::CursorOff();
    ui::Read_Number(30, 10, 4, "Enter Number :", 2, choice.DateFrom, 0, 0);
    ui::CloseWindow();
}

}  // namespace

std::string SearchFieldPickText(const SearchChoice& choice, int field) {
    const RecordField* f = SearchFieldAt(field);
    if (!f) throw std::out_of_range("no such search field");
    std::string text = SearchPickText(*f);
    if (field == choice.SearchField) text.back() = CheckMark;
    return text;
}

void RewriteSearchFieldPicks(Menus& menus, const SearchChoice& choice) {
    for (int field = 1; field <= SearchFieldCount; ++field) {
        ui::Set_Pick_Text(menus.SearchFieldMenu, field, SearchFieldPickText(choice, field));
    }
}

Changed ChooseSearchField(Session& session, int field) {
    session.search.SearchField = field;
    RewriteSearchFieldPicks(session.menus, session.search);
    return Changed::Nothing;
}

void EnterSearchValue(Session& session) {
    SearchChoice& choice = session.search;
    // The prompts sit at screen positions, not in the record area.
    ui::SetViewport(1, 1, ui::ScreenColumns, ui::ScreenRows);
    switch (KindOfSearchField(choice.SearchField)) {
        case SearchKind::Text:
            AskText(choice);
            break;
        case SearchKind::Date:
            AskDateRange(session.palette, choice);
            break;
        case SearchKind::Number:
            AskNumber(choice);
            break;
        case SearchKind::None:
            break;
    }
    SetRecordAreaViewport(session.palette);
}

Changed DoSearch(Session& session) {
    TagMatchingRecords(session.book, session.search);
    ui::DoneTone();
    return Changed::Records | Changed::Status;
}

Changed SearchCommand(Session& session) {
    if (!MemoryCheck(session.palette, *session.machine.memory)) return Changed::Nothing;
    RewriteSearchFieldPicks(session.menus, session.search);
    RunMenuKeptOpen(session.menus.SearchMenu);
    return Changed::Records | Changed::Status;
}

}  // namespace velt
