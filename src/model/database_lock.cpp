/*
 * A single process-wide lock object serves all these functions, while the lock's path is built
 * afresh from Settings on each request and then turned into a host path. A change of Settings
 * therefore leaves the old lock held until LockDatabase runs again or the lock is released.
 */
#include "model/database_lock.h"

#include "model/settings.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "ui/screen.h"

namespace velt {
namespace {

platform::FileLock databaseLock;

}  // namespace

std::string LockFileName() {
    return Settings.DatabasePath + Settings.DatabaseName + ".LCK";
}

platform::IoResult LockDatabase(DatabaseLockState& state) {
    state = {};
    std::string host = platform::TheMachine().files->HostPath(LockFileName());
    return databaseLock.Acquire(host, state.taken, state.holder);
}

bool DatabaseHeldElsewhere() {
    std::string host = platform::TheMachine().files->HostPath(LockFileName());
    // Host paths are compared because a lock held on another database says nothing about this one;
    // in that case the file is still probed.
    if (databaseLock.Held() && databaseLock.Path() == host) return false;
    long holder = 0;
    return platform::FileLock::HeldElsewhere(host, holder);
}

void ReleaseDatabaseLock() {
    databaseLock.Release();
}

void LockDatabaseOrEnd() {
    DatabaseLockState state;
    if (LockDatabase(state).Failed() || state.taken) return;
    // Holder 0 leaves the process out of the message; 412 gives " (process 412)".
    std::string who = state.holder > 0 ? " (process " + std::to_string(state.holder) + ")" : "";
    ui::RestoreScreen(1);
    throw platform::ProgramExit{DatabaseInUseExitCode,
                                {"",
                                 "Database " + Settings.DatabasePath + Settings.DatabaseName +
                                     " is in use by another copy of Veltaro" + who + ".",
                                 "Please end that copy first, or choose another database."}};
}

std::string DatabaseInUseMessage() {
    return " Database In Use By Another Copy Of Veltaro. ";
}

}  // namespace velt
