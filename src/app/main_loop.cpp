#include "app/main_loop.h"

#include "app/command_table.h"
#include "app/menu_tree.h"
#include "app/startup.h"
#include "commands/help_window.h"
#include "model/colours.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/memory_check.h"
#include "screens/menus.h"
#include "ui/clock.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"

namespace velt {

namespace {

// What the picks of the menus that a key ran have changed, to be repainted
// with what the key's own command changed. The despatcher that collects it
// lives as long as the loop; when the loop is left, the plain one takes over.
class PickedChanges {
  public:
    PickedChanges() {
        ui::Assign_Despatcher([this](std::uint16_t& code, int& result) {
            picked_ = picked_ | DespatchPick(code, result);
        });
    }
    ~PickedChanges() {
        ui::Assign_Despatcher([](std::uint16_t& code, int& result) { DespatchPick(code, result); });
    }
    PickedChanges(const PickedChanges&) = delete;
    PickedChanges& operator=(const PickedChanges&) = delete;

    Changed Take() {
        Changed taken = picked_;
        picked_ = Changed::Nothing;
        return taken;
    }

  private:
    Changed picked_ = Changed::Nothing;
};

}  // namespace

Changed RunKey(ui::KeyCode key) {
    return RunCommand(CommandForKey(key));
}

void MainLoop() {
    QuitRequested = false;
    HelpContext = help::MainScreen;
    ui::SetClockPlace(68, 1, MessageLineColour.fg, MessageLineColour.bg);
    ui::IdleHook = ui::ShowClock;
    ui::KeyPressedHook = ShowHelp;
    PickedChanges picks;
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
        Changed changed = RunKey(key);
        Repaint(changed | picks.Take());
        if (QuitRequested) return;
    }
}

}  // namespace velt
