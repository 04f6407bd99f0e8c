// The one-writer lock of a database: while a process has the database that
// its settings name open, it holds an exclusive lock on the data and index files
// themselves and on "<name>.LCK" beside the data file as its links finally
// lead, so that a second copy of the program (or a tool sharing the store)
// that reaches the pair by any name (another folder, a hard link, a symbolic
// link) can tell and leave the files alone.
#pragma once

#include <string>

#include "model/database_files.h"
#include "model/database_state.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "platform/file_lock.h"

namespace velt {

struct DatabaseLockState {
    bool inUse = false;  // another process holds it
    long holder = 0;     // that process, 0 when unknown
};

// DatabasePath + DatabaseName + ".LCK", from the settings: the
// lock file of a pair whose data file is no symbolic link.
std::string LockFileName(const SettingsRecord& settings);

// Takes the lock of the database that the settings name, without waiting,
// making its lock file if need be (a save makes the pair when it is not there
// yet); db holds it until ReleaseDatabaseLock, the lock of another database
// or its own end. What db held before is let go once this lock is taken, and
// kept when it is refused or fails.
platform::IoResult LockDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                                DatabaseState& db, DatabaseLockState& state);

// The same for a start or a switch to another database, which make nothing
// where nothing of the database is there yet (no file of the pair, no lock
// file, nothing an interrupted save left): then nothing is taken, the lock
// held before is let go, and found is false.
platform::IoResult LockDatabaseIfFound(const platform::DosFiles& files,
                                       const SettingsRecord& settings, DatabaseState& db,
                                       DatabaseLockState& state, bool& found);

void ReleaseDatabaseLock(DatabaseState& db);

// After a save: a file renamed into place is a new file, and the lock held on
// the pair moves to it.
void LockSavedDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                       DatabaseState& db);

// The exit code of a start refused because another process holds the lock,
// or because the lock cannot be taken.
constexpr int DatabaseInUseExitCode = 199;

// Start-up's lock, taken before any file of the database folder is touched.
// When another process holds it, or it cannot be taken, the program ends with
// DatabaseInUseExitCode and console lines that say why (the caller restores
// its screen first). Answers whether anything of the database was found.
// The look at the database, made before, tells what to lock; when the pair
// locked is not the pair it saw (a save came between them), it is made again.
bool LockDatabaseOrEnd(const platform::DosFiles& files, const SettingsRecord& settings,
                       DatabaseState& db, DatabaseLook& look);

// The window texts for a database that another process holds, and for one
// whose lock cannot be taken.
std::string DatabaseInUseMessage();
std::string DatabaseLockFailedMessage(const platform::IoResult& failure);

}  // namespace velt
