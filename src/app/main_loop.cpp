#include "app/main_loop.h"

#include "app/menu_tree.h"
#include "app/startup.h"
#include "commands/configuration_screen.h"
#include "commands/export_command.h"
#include "commands/help_window.h"
#include "commands/print_command.h"
#include "commands/record_editor.h"
#include "commands/search_command.h"
#include "commands/sort_command.h"
#include "model/colours.h"
#include "model/database_files.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "screens/menus.h"
#include "ui/clock.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"

namespace velt {

bool RunRecordKey(ui::KeyCode key) {
    namespace k = ui::key;
    switch (key) {
        case k::Up:
        case k::MouseUp:
            PreviousRecord();
            return true;
        case k::Down:
        case k::MouseDown:
            NextRecord();
            return true;
        case k::Home:
            FirstRecord();
            return true;
        case k::End:
            LastRecord();
            return true;
        case k::PgUp:
            PreviousPage();
            return true;
        case k::PgDn:
            NextPage();
            return true;
        case k::Left:
        case k::MouseLeft:
            PreviousLayout();
            return true;
        case k::Right:
        case k::MouseRight:
            NextLayout();
            return true;
        case k::F4:
        case k::AltM:
            EditRecord(EditMode::Modify);
            return true;
        case k::AltD:
            DeleteCurrentRecord();
            return true;
        case k::F5:
            ui::Run_Menu(DeleteMenu);
            return true;
        case k::F7:
        case 'T':
        case 't':
            TagCurrentRecord();
            return true;
        case k::F8:
        case 'U':
        case 'u':
            UntagCurrentRecord();
            return true;
        case k::AltT:
            TagAllRecords();
            return true;
        case k::AltU:
            UntagAllRecords();
            return true;
        case k::F9:
        case k::AltE:
            ui::Run_Menu(EditMenu);
            return true;
        case k::F6:
            ui::Run_Menu(PrintMenu);
            return true;
        case k::AltP:
            PrintCurrentNow();
            return true;
        case k::AltO:
            SortCommand();
            return true;
        case k::AltS:
            SearchCommand();
            return true;
        case k::AltX:
            OpenExportMenu();
            return true;
        default:
            return false;
    }
}

bool RunGeneralKey(ui::KeyCode key) {
    namespace k = ui::key;
    switch (key) {
        case k::F2:
        case k::MouseLeftButton:
            ui::Run_Menu(MainMenu);
            return true;
        case k::F3:
        case k::AltA:
            EditRecord(EditMode::New);
            return true;
        case k::F10:
        case k::AltQ:
            AskQuit();
            return true;
        case k::AltC:
            ConfigurationCommand();
            return true;
        case k::AltB:
            AskBackup();
            return true;
        default:
            return false;
    }
}

void MainLoop() {
    QuitRequested = false;
    HelpContext = help::MainScreen;
    ui::SetClockPlace(68, 1, MessageLineColour.fg, MessageLineColour.bg);
    ui::IdleHook = ui::ShowClock;
    ui::KeyPressedHook = ShowHelp;
    ui::Assign_Despatcher(DespatchPick);
    ui::Assign_PickHook(PickHelp);

    for (;;) {
        HelpContext = help::MainScreen;
        if (!MemoryCheck()) {
            AskBackup();
            // The program's own screen stays: there was no memory to restore it.
            throw platform::ProgramExit{0, {}, true};
        }
        RenumberPositions();
        ui::KeyCode key = ui::ReadKey();
        if (RecordCount == 0) {
            DisableRecordPicks();
        } else {
            EnableRecordPicks();
        }
        if (RecordCount > 0) RunRecordKey(key);
        RunGeneralKey(key);
        if (QuitRequested) return;
    }
}

}  // namespace velt
