// The one-writer lock of a database: while a process has the database that
// Settings names open, it holds an exclusive lock on "<path><name>.LCK" beside
// the pair, so a second copy of the program (or a tool sharing the store) can
// tell and leave the files alone.
#pragma once

#include <string>

#include "platform/file_io.h"

namespace velt {

struct DatabaseLockState {
    bool taken = false;
    long holder = 0;  // the process that holds it when not taken; 0 when unknown
};

// DatabasePath + DatabaseName + ".LCK", from Settings as they are now.
std::string LockFileName();

// Takes the lock of the database that Settings names, without waiting, and
// keeps it until ReleaseDatabaseLock or the end of the process. A lock taken
// before on the same database is kept; one on another database is released.
platform::IoResult LockDatabase(DatabaseLockState& state);
void ReleaseDatabaseLock();

// Whether another process holds the lock of the database that Settings names
// now; nothing is made or taken. The database this process holds is not held
// by another.
bool DatabaseHeldElsewhere();

// The exit code of a start refused because another process holds the lock.
constexpr int DatabaseInUseExitCode = 199;

// Start-up's lock, taken before any file of the database folder is touched.
// When another process holds it, the start screen is restored and the program
// ends with DatabaseInUseExitCode and a console line naming that process. A
// lock file that cannot be made is left to the test of the folder that comes
// next; should that pass, the start goes on and every backup tries the lock
// again (SaveDatabase).
void LockDatabaseOrEnd();

// The window text for a database that another process holds.
std::string DatabaseInUseMessage();

}  // namespace velt
