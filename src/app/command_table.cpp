/*
 * Binds the keys and menu picks of the main screen to the functions that carry them out, in one
 * constant table. A caller looks up a row by key code or by pick code, gets a pointer into the
 * table or nullptr, and hands it to RunCommand, which checks it against the session's book before
 * calling its action. Small templates adapt functions of other signatures to the single form the
 * rows store, a plain function taking a Session and returning what changed. The lookups and the
 * check keep no state of their own; whatever a command alters is reached through the session.
 */
#include "app/command_table.h"

#include <algorithm>

#include "app/startup.h"
#include "commands/configuration_screen.h"
#include "commands/export_command.h"
#include "commands/print_command.h"
#include "commands/record_editor.h"
#include "commands/search_command.h"
#include "commands/sort_command.h"
#include "model/record_table.h"
#include "screens/backup_question.h"
#include "screens/menus.h"
#include "ui/menu_engine.h"

namespace velt {

namespace {

namespace k = ui::key;
using P = PickCode;
using ui::MenuResult::CloseAll;
using ui::MenuResult::RedrawMenu;
using ui::MenuResult::Stay;

// Values for the needsRecords column, named so that the rows read as words. Always is false
// because such a command does not need a record: adding one, for example, must work on an empty
// book.
constexpr bool Records = true;
constexpr bool Always = false;

// The main screen draws its own moves (a scroll by one record, two rows
// recoloured), and the questions and windows restore what they covered:
// neither leaves anything for the loop to repaint.
template <auto Act>
Changed DrawsItself(Session& session) {
    // Whatever Act returns is dropped here, so a function whose Changed value the loop has to see
    // must go into its row directly, as SortCommand does, and not through this wrapper.
    Act(session);
    return Changed::Nothing;
}

// The main screen's own moves, on the session's book and view.
template <void (*Move)(ui::Toolkit&, AddressBook&, MainView&, const Palette&)>
Changed Moves(Session& session) {
    // Move is a template argument and not a run-time one, so each move becomes a function of its
    // own whose address fits the action column.
    Move(session.toolkit, session.book, session.view, session.palette);
    return Changed::Nothing;
}

// The layout moves, which redraw the status line and so read the machine's
// memory gauge too.
template <void (*Move)(ui::Toolkit&, AddressBook&, MainView&, const Palette&,
                       const platform::Memory&)>
Changed ChangesLayout(Session& session) {
    // The gauge is passed by reference, so session.machine.memory must point to one before a
    // layout key is handled.
    Move(session.toolkit, session.book, session.view, session.palette, *session.machine.memory);
    return Changed::Nothing;
}

// A menu run by its key; what its picks change reaches the loop through the
// despatcher.
template <ui::Menu Menus::*Opened>
Changed RunMenu(Session& session) {
    // Opened is a pointer to member, since the menus belong to a session that does not exist yet
    // when the constant table is built; the object is picked out here, at the call.
    ui::Toolkit& tk = session.toolkit;
    ui::Run_Menu(tk, session.menus.*Opened);
    return Changed::Nothing;
}

// Makes one action for each print choice, so that three picks share PrintMenuPick. Alt-P has a row
// of its own without a pick, because it calls PrintCurrentNow instead.
template <PrintChoice Choice>
Changed PrintFrom(Session& session) {
    PrintMenuPick(session, Choice);
    return Changed::Nothing;
}

// Each row gives keys, pick, need of records, how the menus go on, and action. Keys left out
// become 0, so {k::F5} is stored as F5, 0, 0, and {} makes a row that only a pick can reach;
// P::None makes one that only a key can reach. Three keys are the limit, which F7 with 'T' and 't'
// uses up, the two cases of a letter being separate codes. The lambdas must capture nothing, or
// they would not convert to the function pointer of the action column.
constexpr Command Table[] = {
    // The main screen's moves.
    {{k::Up, k::MouseUp}, P::None, Records, Stay, Moves<PreviousRecord>},
    {{k::Down, k::MouseDown}, P::None, Records, Stay, Moves<NextRecord>},
    {{k::Home}, P::None, Records, Stay, Moves<FirstRecord>},
    {{k::End}, P::None, Records, Stay, Moves<LastRecord>},
    {{k::PgUp}, P::None, Records, Stay, Moves<PreviousPage>},
    {{k::PgDn}, P::None, Records, Stay, Moves<NextPage>},
    {{k::Left, k::MouseLeft}, P::None, Records, Stay, ChangesLayout<PreviousLayout>},
    {{k::Right, k::MouseRight}, P::None, Records, Stay, ChangesLayout<NextLayout>},

    // The menus that keys open.
    {{k::F2, k::MouseLeftButton}, P::None, Always, Stay, RunMenu<&Menus::MainMenu>},
    {{k::F9, k::AltE}, P::None, Records, Stay, RunMenu<&Menus::EditMenu>},
    {{k::F5}, P::None, Records, Stay, RunMenu<&Menus::DeleteMenu>},
    {{k::F6}, P::None, Records, Stay, RunMenu<&Menus::PrintMenu>},

    // The main menu.
    {{k::AltO}, P::Sort, Records, Stay, SortCommand},
    {{k::AltS}, P::Search, Records, Stay, SearchCommand},
    {{k::AltX}, P::Export, Records, Stay, OpenExportMenu},
    {{k::AltB},
     P::Backup,
     Always,
     Stay,
     [](Session& s) {
         AskBackup(s.toolkit, *s.machine.files, s.Settings, s.book, s.database, s.palette);
         return Changed::Nothing;
     }},
    {{k::AltC}, P::Configuration, Always, Stay, DrawsItself<ConfigurationCommand>},
    {{k::F10, k::AltQ, k::CtrlC}, P::Quit, Always, Stay, DrawsItself<AskQuit>},

    // Editing, deleting and tagging.
    {{k::F3, k::AltA},
     P::AddRecord,
     Always,
     Stay,
     [](Session& s) { return EditRecord(s, EditMode::New); }},
    {{k::F4, k::AltM},
     P::ModifyRecord,
     Records,
     Stay,
     [](Session& s) { return EditRecord(s, EditMode::Modify); }},
    {{k::AltD}, P::DeleteCurrent, Records, Stay, DeleteCurrentRecord},
    {{}, P::DeleteTagged, Records, Stay, DeleteTaggedRecords},
    {{}, P::DeleteAll, Records, Stay, DeleteAllRecords},
    {{k::F7, 'T', 't'}, P::TagCurrent, Records, Stay, TagCurrentRecord},
    {{k::AltT}, P::TagAll, Records, Stay, TagAllRecords},
    {{k::F8, 'U', 'u'}, P::UntagCurrent, Records, Stay, UntagCurrentRecord},
    {{k::AltU}, P::UntagAll, Records, Stay, UntagAllRecords},

    // Printing.
    {{k::AltP}, P::None, Records, Stay, DrawsItself<PrintCurrentNow>},
    {{}, P::PrintCurrent, Records, Stay, PrintFrom<PrintChoice::Current>},
    {{}, P::PrintTagged, Records, Stay, PrintFrom<PrintChoice::Tagged>},
    {{}, P::PrintAll, Records, Stay, PrintFrom<PrintChoice::All>},

    // The sort menus.
    {{}, P::SortDatabase, Records, CloseAll, SortDatabase},
    {{},
     P::Sort1Name,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::First, SortField::Name); }},
    {{},
     P::Sort1RefCode,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::First, SortField::RefCode); }},
    {{},
     P::Sort1Birthdate,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::First, SortField::Birthdate); }},
    {{},
     P::Sort1WeddingAnv,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::First, SortField::WeddingAnv); }},
    {{},
     P::Sort1Ascending,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortOrder(s, SortKey::First, SortOrder::Ascending); }},
    {{},
     P::Sort1Descending,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortOrder(s, SortKey::First, SortOrder::Descending); }},
    {{},
     P::Sort1Reset,
     Records,
     RedrawMenu,
     [](Session& s) { return ResetSortKey(s, SortKey::First); }},
    {{},
     P::Sort2Name,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::Second, SortField::Name); }},
    {{},
     P::Sort2RefCode,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::Second, SortField::RefCode); }},
    {{},
     P::Sort2Birthdate,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::Second, SortField::Birthdate); }},
    {{},
     P::Sort2WeddingAnv,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::Second, SortField::WeddingAnv); }},
    {{},
     P::Sort2None,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortField(s, SortKey::Second, SortField::None); }},
    {{},
     P::Sort2Ascending,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortOrder(s, SortKey::Second, SortOrder::Ascending); }},
    {{},
     P::Sort2Descending,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSortOrder(s, SortKey::Second, SortOrder::Descending); }},
    {{},
     P::Sort2Reset,
     Records,
     RedrawMenu,
     [](Session& s) { return ResetSortKey(s, SortKey::Second); }},

    // The search menus.
    {{}, P::SearchString, Records, Stay, DrawsItself<EnterSearchValue>},
    {{}, P::DoSearch, Records, Stay, DoSearch},
    {{}, P::SearchName, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 1); }},
    {{}, P::SearchAddress, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 2); }},
    {{},
     P::SearchDistrict,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSearchField(s, 3); }},
    {{}, P::SearchCity, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 4); }},
    {{}, P::SearchCounty, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 5); }},
    {{},
     P::SearchPostCode,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSearchField(s, 6); }},
    {{},
     P::SearchTelephone,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSearchField(s, 7); }},
    {{},
     P::SearchBirthdate,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSearchField(s, 8); }},
    {{}, P::SearchWedding, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 9); }},
    {{}, P::SearchInfo, Records, RedrawMenu, [](Session& s) { return ChooseSearchField(s, 10); }},
    {{},
     P::SearchRefCode,
     Records,
     RedrawMenu,
     [](Session& s) { return ChooseSearchField(s, 11); }},

    // The export menus.
    {{}, P::DoExport, Records, Stay, DrawsItself<RunExport>},
    {{}, P::ExportAll, Records, RedrawMenu, [](Session& s) { return ChooseExportScope(s, 1); }},
    {{}, P::ExportTagged, Records, RedrawMenu, [](Session& s) { return ChooseExportScope(s, 2); }},
    {{}, P::FormatComma, Records, RedrawMenu, [](Session& s) { return ChooseExportFormat(s, 1); }},
    {{}, P::FormatLine, Records, RedrawMenu, [](Session& s) { return ChooseExportFormat(s, 2); }},
    {{}, P::FormatPcFile, Records, RedrawMenu, [](Session& s) { return ChooseExportFormat(s, 3); }},
};

}  // namespace

// The span refers to the table itself, which lasts as long as the program, so it may be kept.
std::span<const Command> Commands() {
    return Table;
}

const Command* CommandForKey(ui::KeyCode key) {
    // Zero fills the unused key places, so without this test key 0 would match the empty third
    // place of the first row and move to the previous record.
    if (key == 0) return nullptr;
    // Goes by reference because the address of the row is returned; a copy would be gone after the
    // loop. If two rows held the same key, the earlier one would win.
    for (const Command& c : Table) {
        if (std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) return &c;
    }
    return nullptr;
}

const Command* CommandForPick(PickCode code) {
    // None stands in every row that has no pick, beginning with the first, so searching for it
    // would find the Up key's row.
    if (code == PickCode::None) return nullptr;
    for (const Command& c : Table) {
        if (c.pick == code) return &c;
    }
    return nullptr;
}

// The null test comes first, so the result of a lookup can be passed in unchecked. With
// RecordCount 0, the row of F5 is refused and that of F3 is accepted.
bool CanRun(const Command* command, const AddressBook& book) {
    return command && (!command->needsRecords || book.RecordCount > 0);
}

// A refused command and one that drew its own changes both give Changed::Nothing, so a caller that
// must tell them apart asks CanRun. The row's afterPick is not used here; whoever runs a pick from
// a menu has to read it from the row.
Changed RunCommand(const Command* command, Session& session) {
    return CanRun(command, session.book) ? command->action(session) : Changed::Nothing;
}

}  // namespace velt
