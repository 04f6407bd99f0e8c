/*
 * Lets the user choose a search field, enter a value for it and tag the records that match.
 * SearchCommand runs the menu, whose check mark follows the chosen field. EnterSearchValue picks
 * the prompt by the field's kind, and DoSearch hands the result to TagMatchingRecords. All of them
 * work on the session's one SearchChoice, so field and value stay there between steps.
 */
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

void AskText(ui::Toolkit& tk, SearchChoice& choice) {
    ui::CursorOff(tk);
    ui::Read_String(tk, 10, 10, 40, "Enter String :", 2, choice.SearchText);
    // There is no OpenWindow here: this closes the box that Read_String put up for its prompt.
    ui::CloseWindow(tk);
}

void AskDateRange(ui::Toolkit& tk, const Palette& palette, SearchChoice& choice) {
    // Both dates start from 0, so an earlier range, or a number that AskNumber left in DateFrom,
    // does not carry over into this one.
    choice.DateFrom = 0;
    choice.DateTo = 0;
    const Colour w = palette.WindowColour;
    ui::OpenWindow(tk, 25, 7, 65, 15, w.fg, w.bg, 2);
    ui::WriteAt(tk, 30, 8, w.fg, w.bg, "Enter Date Range");
    ui::WriteAt(tk, 30, 10, w.fg, w.bg, "From  Date : ");
    ui::WriteAt(tk, 30, 11, w.fg, w.bg, "To    Date : ");
    ui::WriteAt(tk, 30, 13, w.fg, w.bg, "Enter only From date for");
    ui::WriteAt(tk, 30, 14, w.fg, w.bg, "exact date match.");

    // The option word is left as it is: whether an empty date is accepted
    // depends on what the record editor last set.
    ui::Create_Fields(tk, 2);
    ui::Set_Colours(tk, palette.ActiveFieldColour.fg, palette.ActiveFieldColour.bg,
                    palette.FieldColour.fg, palette.FieldColour.bg, palette.MessageLineColour.fg,
                    palette.MessageLineColour.bg);
    // Each field's every neighbour is the other, so no move ends the form.
    ui::Add_Field(tk, 1, 2, 2, 2, 2, 42, 10);
    ui::Add_Field(tk, 2, 1, 1, 1, 1, 42, 11);
    ui::Add_Date_Field(tk, 1, choice.DateFrom, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Add_Date_Field(tk, 2, choice.DateTo, ui::DDMMYY, "##/##/##", 0, 0);
    ui::Allow_Escape(tk, true);
    ui::Set_Beep(tk, true);
    // The ending key does not matter: after ESC the search takes whatever
    // dates the fields already handed over.
    ui::Process_Input(tk, 1);

    ui::CloseWindow(tk);
    ui::Dispose_fields(tk);
}

// The number is kept in DateFrom, the same member that holds the start of a date range, so
// entering one replaces the other. DateTo is not touched.
void AskNumber(ui::Toolkit& tk, SearchChoice& choice) {
    ui::CursorOff(tk);
    ui::Read_Number(tk, 30, 10, 4, "Enter Number :", 2, choice.DateFrom, 0, 0);
    ui::CloseWindow(tk);
}

}  // namespace

std::string SearchFieldPickText(const SearchChoice& choice, int field) {
    const RecordField* f = SearchFieldAt(field);
    // A number with no search field behind it is a caller's error and throws instead of giving an
    // empty pick.
    if (!f) throw std::out_of_range("no such search field");
    std::string text = SearchPickText(*f);
    // The mark replaces the last character instead of being added, so the pick keeps its width.
    if (field == choice.SearchField) text.back() = CheckMark;
    return text;
}

// Every pick is rewritten, which clears the old mark without having to remember where it was.
void RewriteSearchFieldPicks(ui::Toolkit& tk, Menus& menus, const SearchChoice& choice) {
    for (int field = 1; field <= SearchFieldCount; ++field) {
        ui::Set_Pick_Text(tk, menus.SearchFieldMenu, field, SearchFieldPickText(choice, field));
    }
}

Changed ChooseSearchField(Session& session, int field) {
    ui::Toolkit& tk = session.toolkit;
    // Set before the rewriting, because the pick texts compare themselves with this value.
    session.search.SearchField = field;
    RewriteSearchFieldPicks(tk, session.menus, session.search);
    return Changed::Nothing;
}

void EnterSearchValue(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    SearchChoice& choice = session.search;
    // The prompts sit at screen positions, not in the record area.
    ui::SetViewport(tk, 1, 1, ui::ScreenColumns, ui::ScreenRows);
    // The prompt depends on the field chosen at this moment, and a field of kind None asks for
    // nothing.
    switch (KindOfSearchField(choice.SearchField)) {
        case SearchKind::Text:
            AskText(tk, choice);
            break;
        case SearchKind::Date:
            AskDateRange(tk, session.palette, choice);
            break;
        case SearchKind::Number:
            AskNumber(tk, choice);
            break;
        case SearchKind::None:
            break;
    }
    // Reached after each kind of prompt, so the record area's viewport is back before the main
    // screen is drawn again.
    SetRecordAreaViewport(tk, session.palette);
}

Changed DoSearch(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    TagMatchingRecords(session.book, session.search);
    ui::DoneTone(tk);
    return Changed::Records | Changed::Status;
}

Changed SearchCommand(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    if (!MemoryCheck(tk, session.palette, *session.machine.memory)) return Changed::Nothing;
    // Brings the check mark in line with the stored choice before the menu appears.
    RewriteSearchFieldPicks(tk, session.menus, session.search);
    RunMenuKeptOpen(tk, session.menus.SearchMenu);
    // The repaint is asked for whether or not a search was run from the menu.
    return Changed::Records | Changed::Status;
}

}  // namespace velt
