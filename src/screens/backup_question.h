// The question that comes before every save of the database, and the save
// as the user meets it.
#pragma once

#include "model/colours.h"
#include "model/database_state.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "ui/toolkit.h"

namespace velt {

// " Backup Database ? [Y/N] " until Y or N; Y saves. When the pair on disk
// has been changed by somebody else since it was loaded or last saved,
// " Database Changed On Disk. Overwrite ? [Y/N] " comes first, and N leaves
// the files and the session as they are. A failed save has shown its report.
// True when the user may go on to leave: N to the backup, or a save done;
// false when nothing was saved although the user asked for it.
bool AskBackup(ui::Toolkit& tk, const platform::DosFiles& files, const SettingsRecord& settings,
               AddressBook& book, DatabaseState& db, const Palette& palette);

// The same question about the pair on disk alone: true when there is no
// change, or the user agrees to overwrite it.
bool AskOverwriteChangedPair(ui::Toolkit& tk, const platform::DosFiles& files,
                             const SettingsRecord& settings, const DatabaseState& db,
                             const Palette& palette);

// WriteDatabase for the user: a failure is shown in a message window with
// its report, after an error beep, and the session goes on; so is a pair
// whose lock another process holds. True when saved.
bool SaveDatabase(ui::Toolkit& tk, const platform::DosFiles& files, const SettingsRecord& settings,
                  AddressBook& book, DatabaseState& db, const Palette& palette);

}  // namespace velt
