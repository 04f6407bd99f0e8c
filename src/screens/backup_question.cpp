#include "screens/backup_question.h"

#include "model/colours.h"
#include "model/database_files.h"
#include "ui/screen.h"

namespace velt {

namespace {

// A question of two letters, asked until it gets one of them in either case.
bool AskYesNo(int x, const char* text) {
    for (;;) {
        ui::KeyCode key = ui::AskKey(x, 11, WindowColour.fg, WindowColour.bg, 7, text);
        if (key >= 'a' && key <= 'z') key = static_cast<ui::KeyCode>(key - 'a' + 'A');
        if (key == 'Y') return true;
        if (key == 'N') return false;
    }
}

}  // namespace

bool AskOverwriteChangedPair() {
    if (!PairChangedOnDisk()) return true;
    ui::ErrorBeep();
    return AskYesNo(17, " Database Changed On Disk. Overwrite ? [Y/N] ");
}

bool AskBackup() {
    if (!AskYesNo(28, " Backup Database ? [Y/N] ")) return true;
    if (!AskOverwriteChangedPair()) return false;
    return SaveDatabase();
}

}  // namespace velt
