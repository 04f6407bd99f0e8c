#include "model/database_lock.h"

#include <sys/stat.h>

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
std::vector<platform::LockTarget> LockTargets(const DatabaseLook& look) {
    const std::string& data = look.pair.target[0];
    const std::string& final = look.file[0].final;
    return {{data, false},
            {look.pair.target[1], false},
            {final == data ? look.lockFile : LockFileBeside(final), true}};
}

// Whether anything of the database is there: a name of either file (a link
// counts, even one that leads nowhere), the lock file, or what a save left.
bool DatabaseFound(const DatabaseLook& look) {
    return look.file[0].entry || look.file[1].entry || look.lockFileThere ||
           platform::ReplacementLeftBehind(look.pair);
}

// Whether the files the lock opened are the pair's files as the look saw them.
bool LockedWhatWasSeen(const DatabaseLook& look,
                       const std::vector<platform::FileIdentity>& locked) {
    for (int i = 0; i < 2; ++i) {
        const platform::FileLook& seen = look.file[i];
        const platform::FileIdentity plain =
            seen.type == S_IFREG ? seen.identity : platform::FileIdentity{};
        if (!(plain == locked[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

platform::IoResult LockLooked(const platform::DosFiles& files, const SettingsRecord& settings,
                              DatabaseState& db, DatabaseLockState& state, DatabaseLook& look) {
    state = {};
    bool taken = false;
    std::vector<platform::FileIdentity> locked;
    platform::IoResult r = db.lock.Acquire(LockTargets(look), taken, state.holder, &locked);
    state.inUse = !r.Failed() && !taken;
    // Another copy's save between the look and the lock gave the names other
    // files: what is locked now is looked at again.
    if (taken && !LockedWhatWasSeen(look, locked)) look = LookAtDatabase(files, settings);
    return r;
}

platform::IoResult LockLookedIfFound(const platform::DosFiles& files,
                                     const SettingsRecord& settings, DatabaseState& db,
                                     DatabaseLockState& state, DatabaseLook& look, bool& found) {
    state = {};
    found = DatabaseFound(look);
    if (found) return LockLooked(files, settings, db, state, look);
    ReleaseDatabaseLock(db);
    return {};
}

}  // namespace

std::string LockFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".LCK";
}

platform::IoResult LockDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                                DatabaseState& db, DatabaseLockState& state) {
    DatabaseLook look = LookAtDatabaseFiles(files, settings);
    return LockLooked(files, settings, db, state, look);
}

platform::IoResult LockDatabaseIfFound(const platform::DosFiles& files,
                                       const SettingsRecord& settings, DatabaseState& db,
                                       DatabaseLockState& state, bool& found) {
    DatabaseLook look = LookAtDatabase(files, settings);
    return LockLookedIfFound(files, settings, db, state, look, found);
}

void ReleaseDatabaseLock(DatabaseState& db) {
    db.lock.Release();
}

void LockSavedDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                       DatabaseState& db) {
    DatabaseLockState state;
    if (db.lock.Held()) LockDatabase(files, settings, db, state);
}

bool LockDatabaseOrEnd(const platform::DosFiles& files, const SettingsRecord& settings,
                       DatabaseState& db, DatabaseLook& look) {
    DatabaseLockState state;
    bool found = false;
    platform::IoResult r = LockLookedIfFound(files, settings, db, state, look, found);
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
