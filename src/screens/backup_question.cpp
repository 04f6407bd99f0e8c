#include "screens/backup_question.h"

#include "model/colours.h"
#include "model/database_files.h"
#include "ui/screen.h"

namespace velt {

void AskBackup() {
    for (;;) {
        ui::KeyCode key =
            ui::AskKey(28, 11, WindowColour.fg, WindowColour.bg, 7, " Backup Database ? [Y/N] ");
        if (key >= 'a' && key <= 'z') key = static_cast<ui::KeyCode>(key - 'a' + 'A');
        if (key == 'Y') {
            SaveDatabase();
            return;
        }
        if (key == 'N') return;
    }
}

}  // namespace velt
