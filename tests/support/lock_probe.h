// What another copy of the program meets when it tries the lock of a
// database: a child process, with none of this process's locks, takes the
// lock of the database at that path and name among the files and reports.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "model/database_lock.h"
#include "model/settings.h"
#include "platform/dos_files.h"

namespace testing_support {

struct LockProbe {
    enum Outcome { Taken, InUse, Failed, Broken } outcome = Broken;
    long holder = 0;  // when in use
};

inline LockProbe ProbeLockElsewhere(const platform::DosFiles& files, const std::string& path,
                                    const std::string& name = "VELT") {
    int report[2];
    if (pipe(report) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        // The descriptors inherited share this process's locks; a copy of
        // the program has locks of its own, as a state of its own has.
        velt::SettingsRecord settings;
        settings.DatabasePath = path;
        settings.DatabaseName = name;
        velt::DatabaseState db;
        velt::DatabaseLockState state;
        LockProbe probe;
        probe.outcome = velt::LockDatabase(files, settings, db, state).Failed() ? LockProbe::Failed
                        : state.inUse                                           ? LockProbe::InUse
                                                                                : LockProbe::Taken;
        probe.holder = state.holder;
        (void)!write(report[1], &probe, sizeof probe);
        _exit(0);
    }
    close(report[1]);
    LockProbe probe;
    if (read(report[0], &probe, sizeof probe) != sizeof probe) probe = {};
    close(report[0]);
    waitpid(child, nullptr, 0);
    return probe;
}

}  // namespace testing_support
