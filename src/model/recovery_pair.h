// Where the session's records go when a signal ends the program with changes
// that no save has written: a pair of their own, never over the database,
// under the database's own names in a folder of the database folder:
// RECOVER\, or RECOVER2\ to RECOVER9\ when the folders before already hold
// one of this database. Each is an ordinary pair, which velt opens with /P.
#pragma once

#include <string>
#include <vector>

#include "model/record_table.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "platform/io_errors.h"

namespace velt {

constexpr int RecoveryFolderCount = 9;

// The DOS name of the nth recovery folder (1 to RecoveryFolderCount) of the
// database that the settings name, ending in "\".
std::string RecoveryFolder(const SettingsRecord& settings, int n);

// The recovery folders that hold either file of this database's pair, in
// order. The folders are looked at up to the first that is not there.
std::vector<std::string> RecoveryPairsFound(const platform::DosFiles& files,
                                            const SettingsRecord& settings);

// Writes the table into the first recovery folder that holds neither file of
// the pair, making the folder where it is not there, through the safe
// replacement of the pair. folder: the one written. A failure is returned
// (all folders full: access denied), and nothing is written over.
platform::IoResult WriteRecoveryPair(const platform::DosFiles& files,
                                     const SettingsRecord& settings, AddressBook& book,
                                     std::string& folder);

// What the console says of the recovery pairs found, and how one is taken
// back; nothing for none.
std::vector<std::string> RecoveryPairReport(const platform::DosFiles& files,
                                            const SettingsRecord& settings,
                                            const std::vector<std::string>& folders);

}  // namespace velt
