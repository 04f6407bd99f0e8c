#include "app/main_loop.h"

#include "app/command_table.h"
#include "app/menu_tree.h"
#include "app/startup.h"
#include "commands/help_window.h"
#include "model/colours.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "platform/linux_keys.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/memory_check.h"
#include "screens/menus.h"
#include "ui/clock.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"
#include "values/cp437.h"

namespace velt {

namespace {

// What the picks of the menus that a key ran have changed, to be repainted
// with what the key's own command changed. The despatcher that collects it
// lives as long as the loop; when the loop is left, the plain one takes over.
class PickedChanges {
  public:
    explicit PickedChanges(Session& session) : session_(session) {
        ui::Toolkit& tk = session.toolkit;
        ui::Assign_Despatcher(tk, [this](std::uint16_t& code, int& result) {
            picked_ = picked_ | DespatchPick(session_, code, result);
        });
    }
    ~PickedChanges() {
        ui::Assign_Despatcher(session_.toolkit,
                              [&session = session_](std::uint16_t& code, int& result) {
                                  DespatchPick(session, code, result);
                              });
    }
    PickedChanges(const PickedChanges&) = delete;
    PickedChanges& operator=(const PickedChanges&) = delete;

    Changed Take() {
        Changed taken = picked_;
        picked_ = Changed::Nothing;
        return taken;
    }

  private:
    Session& session_;
    Changed picked_ = Changed::Nothing;
};

}  // namespace

// Through tmux or screen, a terminal that sends Alt as the eighth bit sends
// Alt-D as "ä", which the program cannot tell from "ä" typed. On the main
// screen, where a character does nothing, the first such letter whose Alt key
// has a command is told of, once in a run.
bool TellOfAltAsCharacter(ui::Toolkit& tk, const platform::Machine& machine, const Palette& palette,
                          ui::KeyCode key) {
    const std::string& multiplexer = machine.multiplexer;
    if (multiplexer.empty() || !ui::IsCharKey(key) || ui::KeyChar(key) < 128) return false;
    const char32_t typed = values::Cp437ToUnicode(ui::KeyChar(key));
    if (!((typed >= 0xC1 && typed <= 0xDA) || (typed >= 0xE1 && typed <= 0xFA))) return false;
    const char letter = static_cast<char>(typed & 0x5F);
    if (!CommandForKey(static_cast<ui::KeyCode>(128 + platform::LetterScan(letter)))) return false;
    const std::string text = std::string(" Alt-") + letter + " came as \"" +
                             static_cast<char>(ui::KeyChar(key)) + "\" through " + multiplexer +
                             ": see velt(1); the menus (F2) have it too ";
    const int x = (ui::ScreenColumns - static_cast<int>(text.size())) / 2;
    ui::ShowMessage(tk, x < 1 ? 1 : x, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7,
                    text);
    return true;
}

Changed RunKey(Session& session, ui::KeyCode key) {
    return RunCommand(CommandForKey(key), session);
}

void MainLoop(Session& session) {
    const platform::DosFiles& files = *session.machine.files;
    ui::Toolkit& tk = session.toolkit;
    AddressBook& book = session.book;
    session.QuitRequested = false;
    HelpState& help = session.help;
    help.HelpContext = help::MainScreen;
    ui::SetClockPlace(tk, 68, 1, session.palette.MessageLineColour.fg,
                      session.palette.MessageLineColour.bg);
    tk.IdleHook = [&tk] { ui::ShowClock(tk); };
    tk.KeyPressedHook = [&files, &tk, &help, &book, &palette = session.palette](ui::KeyCode& key) {
        ShowHelp(files, tk, help, book, palette, key);
    };
    PickedChanges picks(session);
    ui::Assign_PickHook(tk, [&help](std::uint16_t& code) { PickHelp(help, code); });
    bool altTold = false;

    for (;;) {
        help.HelpContext = help::MainScreen;
        if (!MemoryCheck(tk, session.palette, *session.machine.memory)) {
            AskBackup(tk, *session.machine.files, session.Settings, book, session.database,
                      session.palette);
            // The program's own screen stays: there was no memory to restore it.
            throw platform::ProgramExit{0, {}, true};
        }
        RenumberPositions(book);
        ui::KeyCode key = ui::ReadKey(tk);
        if (book.RecordCount == 0) {
            DisableRecordPicks(tk, session.menus);
        } else {
            EnableRecordPicks(tk, session.menus);
        }
        if (!altTold) altTold = TellOfAltAsCharacter(tk, session.machine, session.palette, key);
        Changed changed = RunKey(session, key);
        Repaint(tk, book, session.view, session.palette, *session.machine.memory,
                changed | picks.Take());
        if (session.QuitRequested) return;
    }
}

}  // namespace velt
