#include "app/menu_tree.h"

#include <optional>

#include "app/startup.h"
#include "commands/configuration_screen.h"
#include "commands/export_command.h"
#include "commands/print_command.h"
#include "commands/record_editor.h"
#include "commands/search_command.h"
#include "commands/sort_command.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/pick_codes.h"
#include "model/record_table.h"
#include "screens/backup_question.h"
#include "ui/menu_engine.h"

namespace velt {

namespace {

// The actions that need records; every code that opens a submenu, and every
// code of an empty database, falls through to nothing.
void DespatchRecordCode(std::uint16_t code, int& result) {
    switch (code) {
        case 3:
            SortCommand();
            break;
        case 8:
            EditRecord(EditMode::Modify);
            break;
        case 12:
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
            if (code >= 74 && code <= 84) result = ChooseSearchField(code);
            break;
    }
}

}  // namespace

void DespatchPick(std::uint16_t& code, int& result) {
    result = ui::MenuResult::Stay;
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

void PickHelp(std::uint16_t& code) {
    if (std::optional<std::uint16_t> page = HelpPageOf(static_cast<PickCode>(code))) {
        HelpContext = *page;
    }
}

}  // namespace velt
