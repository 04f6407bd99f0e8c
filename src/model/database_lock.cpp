#include "model/database_lock.h"

#include <vector>

#include "model/database_files.h"
#include "model/settings.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace velt {
namespace {

// "<folder>/<name>.LCK" for the file "<folder>/<name>.<extension>".
std::string LockFileBeside(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    std::size_t dot = hostPath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = hostPath.size();
    }
    return hostPath.substr(0, dot) + ".LCK";
}

// The pair itself, whatever names reach it, and then the lock file beside
// the data file where its links lead. The pair comes first: a copy refused
// by a file of the pair has made no lock file of its own.
std::vector<platform::LockTarget> LockTargets(const SettingsRecord& settings) {
    const platform::DosFiles& files = *platform::TheMachine().files;
    const std::string data = files.HostPath(DataFileName(settings));
    const std::string final = platform::FinalName(data);
    return {{data, false},
            {files.HostPath(IndexFileName(settings)), false},
            {final == data ? files.HostPath(LockFileName(settings)) : LockFileBeside(final), true}};
}

// Whether anything of the database is there: a name of either file (a link
// counts, even one that leads nowhere), the lock file, or what a save left.
bool DatabaseFound(const SettingsRecord& settings) {
    const platform::DosFiles& files = *platform::TheMachine().files;
    return files.Exists(DataFileName(settings)) || files.Exists(IndexFileName(settings)) ||
           files.Exists(LockFileName(settings)) ||
           platform::ReplacementLeftBehind(DatabaseFilePair(settings));
}

}  // namespace

std::string LockFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".LCK";
}

platform::IoResult LockDatabase(const SettingsRecord& settings, DatabaseState& db,
                                DatabaseLockState& state) {
    state = {};
    bool taken = false;
    platform::IoResult r = db.lock.Acquire(LockTargets(settings), taken, state.holder);
    state.inUse = !r.Failed() && !taken;
    return r;
}

platform::IoResult LockDatabaseIfFound(const SettingsRecord& settings, DatabaseState& db,
                                       DatabaseLockState& state, bool& found) {
    state = {};
    found = DatabaseFound(settings);
    if (found) return LockDatabase(settings, db, state);
    ReleaseDatabaseLock(db);
    return {};
}

void ReleaseDatabaseLock(DatabaseState& db) {
    db.lock.Release();
}

void LockSavedDatabase(const SettingsRecord& settings, DatabaseState& db) {
    DatabaseLockState state;
    if (db.lock.Held()) LockDatabase(settings, db, state);
}

bool LockDatabaseOrEnd(const SettingsRecord& settings, DatabaseState& db) {
    DatabaseLockState state;
    bool found = false;
    platform::IoResult r = LockDatabaseIfFound(settings, db, state, found);
    if (!r.Failed() && !state.inUse) return found;
    const std::string database = "Database " + settings.DatabasePath + settings.DatabaseName;
    std::vector<std::string> lines = {""};
    if (r.Failed()) {
        lines.push_back(database + " cannot be locked against a second copy of Veltaro: " +
                        platform::IoErrorText(r.code) + ".");
        lines.push_back("Please check its lock file, or choose another database.");
    } else {
        std::string who = state.holder > 0 ? " (process " + std::to_string(state.holder) + ")" : "";
        lines.push_back(database + " is in use by another copy of Veltaro" + who + ".");
        lines.push_back("Please end that copy first, or choose another database.");
    }
    throw platform::ProgramExit{DatabaseInUseExitCode, lines};
}

std::string DatabaseInUseMessage() {
    return " Database In Use By Another Copy Of Veltaro. ";
}

std::string DatabaseLockFailedMessage(const platform::IoResult& failure) {
    return " Database Cannot Be Locked: " + platform::IoErrorText(failure.code) + ". ";
}

}  // namespace velt
