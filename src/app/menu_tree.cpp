/*
 * Translates the numeric code of a menu pick into a command or a help topic. DespatchPick sets the
 * result to Stay, tries the record commands if there are records, then tries the commands that
 * work without any. PickHelp looks the same codes up in a table of ranges and stores the topic in
 * HelpContext. The codes are shared by both functions, so a new pick usually needs an entry in
 * each.
 */
#include "app/menu_tree.h"

#include "app/startup.h"
#include "commands/configuration_screen.h"
#include "commands/export_command.h"
#include "commands/print_command.h"
#include "commands/record_editor.h"
#include "commands/search_command.h"
#include "commands/sort_command.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "screens/backup_question.h"
#include "ui/menu_engine.h"

namespace velt {

namespace {

// The actions that need records; every code that opens a submenu, and every
// code of an empty database, falls through to nothing.
void DespatchRecordCode(std::uint16_t code, int& result) {
    // Only the sort, search field and export choice picks replace the caller's result; the other
    // commands leave it at Stay.
    switch (code) {
        case 3:
            SortCommand();
            break;
        case 8:
            EditRecord(EditMode::Modify);
            break;
        case 12:
        // These three share one handler, which gets the code to tell them apart.
        case 13:
        case 14:
            PrintMenuPick(code);
            break;
        case 28:
            DeleteAllRecords();
            break;
        case 29:
            DeleteTaggedRecords();
            break;
        case 30:
            DeleteCurrentRecord();
            break;
        case 31:
            TagAllRecords();
            break;
        case 32:
            TagCurrentRecord();
            break;
        case 33:
            UntagAllRecords();
            break;
        case 34:
            UntagCurrentRecord();
            break;
        case 42:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 60:
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
        case 66:
        case 67:
            result = SortPick(code);
            break;
        case 70:
            SearchCommand();
            break;
        case 72:
            EnterSearchValue();
            break;
        case 73:
            DoSearch();
            break;
        case 100:
            OpenExportMenu();
            break;
        case 103:
            RunExport();
            break;
        case 104:
        case 105:
        case 106:
        case 107:
        case 108:
            result = ExportChoice(code);
            break;
        default:
            // Eleven consecutive codes, both ends included, are handled as a range: 80 goes to
            // ChooseSearchField, while 85 does nothing.
            if (code >= 74 && code <= 84) result = ChooseSearchField(code);
            break;
    }
}

}  // namespace

void DespatchPick(std::uint16_t& code, int& result) {
    // Set before either switch, because most cases never write the result.
    result = ui::MenuResult::Stay;
    // With no records, code 30 does nothing while code 7 still opens a new record. The two
    // switches have no code in common, so one pick runs at most one command.
    if (RecordCount > 0) DespatchRecordCode(code, result);
    switch (code) {
        case 4:
            AskBackup();
            break;
        case 5:
            ConfigurationCommand();
            break;
        case 6:
            AskQuit();
            break;
        case 7:
            EditRecord(EditMode::New);
            break;
        default:
            break;
    }
}

// A code outside the table, such as 43, leaves HelpContext as it was.
void PickHelp(std::uint16_t& code) {
    struct Range {
        std::uint16_t first, last, context;
    };
    // Rows follow the topic number, not the code, which is why 67 stands before 64: it shares
    // topic 20 with 60 to 63. The ranges do not overlap, and a new row must keep it so, since the
    // first match wins. Code 65 fails the row for 67, matches 64 to 65 and gives topic 21.
    static constexpr Range table[] = {
        {1, 1, 1},      {2, 2, 2},      {3, 3, 3},      {70, 70, 4},    {100, 100, 5},
        {4, 4, 6},      {5, 5, 7},      {6, 6, 8},      {7, 11, 9},     {12, 14, 10},
        {28, 30, 11},   {31, 32, 12},   {33, 34, 13},   {40, 40, 14},   {41, 41, 15},
        {42, 42, 16},   {50, 53, 17},   {54, 55, 18},   {56, 56, 19},   {60, 63, 20},
        {67, 67, 20},   {64, 65, 21},   {66, 66, 22},   {71, 71, 23},   {72, 72, 24},
        {73, 73, 25},   {74, 84, 26},   {101, 101, 27}, {102, 102, 28}, {103, 103, 29},
        {104, 105, 30}, {106, 106, 31}, {107, 107, 32}, {108, 108, 33},
    };
    for (const Range& r : table) {
        if (code >= r.first && code <= r.last) {
            HelpContext = r.context;
            return;
        }
    }
}

}  // namespace velt
