#include "model/database_lock.h"

#include "model/settings.h"
#include "platform/machine.h"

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

void ReleaseDatabaseLock() {
    databaseLock.Release();
}

}  // namespace velt
