#include "screens/backup_question.h"

#include "model/colours.h"
#include "model/database_files.h"
#include "model/database_lock.h"
#include "ui/screen.h"

namespace velt {

namespace {

// A question of two letters, asked until it gets one of them in either case.
bool AskYesNo(ui::Toolkit& tk, const Palette& palette, int x, const char* text) {
    for (;;) {
        ui::KeyCode key =
            ui::AskKey(tk, x, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7, text);
        if (key >= 'a' && key <= 'z') key = static_cast<ui::KeyCode>(key - 'a' + 'A');
        if (key == 'Y') return true;
        if (key == 'N') return false;
    }
}

void ShowSaveRefusal(ui::Toolkit& tk, const Palette& palette, const std::string& text) {
    int x = (ui::ScreenColumns - static_cast<int>(text.size())) / 2;
    ui::ErrorBeep(tk);
    ui::ShowMessage(tk, x < 1 ? 1 : x, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7,
                    text);
}

}  // namespace

bool SaveDatabase(ui::Toolkit& tk, const platform::DosFiles& files, const SettingsRecord& settings,
                  AddressBook& book, DatabaseState& db, const Palette& palette) {
    // The lock of the pair this save writes: start-up took it when the pair
    // was there, and the files may have been replaced since. A pair that
    // another process holds, or whose lock cannot be taken, is never written.
    DatabaseLockState lock;
    if (platform::IoResult locked = LockDatabase(files, settings, db, lock); locked.Failed()) {
        ShowSaveRefusal(tk, palette, DatabaseLockFailedMessage(locked));
        return false;
    }
    if (lock.inUse) {
        ShowSaveRefusal(tk, palette, DatabaseInUseMessage());
        return false;
    }
    platform::IoResult r = WriteDatabase(files, settings, book, db);
    if (!r.Failed()) return true;
    // The report in one framed line, centred; a long name loses its start.
    constexpr std::size_t Widest = 74;
    std::string report = SaveErrorReport(files, settings, r);
    if (report.size() > Widest) {
        std::size_t name = report.find(" while ");
        name = report.find(' ', name + 7) + 1;
        std::size_t cut = report.size() - Widest + 3;
        report = report.substr(0, name) + "..." + report.substr(name + cut);
    }
    ShowSaveRefusal(tk, palette, " " + report + " ");
    return false;
}

bool AskOverwriteChangedPair(ui::Toolkit& tk, const platform::DosFiles& files,
                             const SettingsRecord& settings, const DatabaseState& db,
                             const Palette& palette) {
    if (!PairChangedOnDisk(files, settings, db)) return true;
    ui::ErrorBeep(tk);
    return AskYesNo(tk, palette, 17, " Database Changed On Disk. Overwrite ? [Y/N] ");
}

bool AskBackup(ui::Toolkit& tk, const platform::DosFiles& files, const SettingsRecord& settings,
               AddressBook& book, DatabaseState& db, const Palette& palette) {
    if (!AskYesNo(tk, palette, 28, " Backup Database ? [Y/N] ")) return true;
    if (!AskOverwriteChangedPair(tk, files, settings, db, palette)) return false;
    return SaveDatabase(tk, files, settings, book, db, palette);
}

}  // namespace velt
