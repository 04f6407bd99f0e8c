// velt-convert's sync: the database and a vdir made to agree, as a
// three-way merge against what the last sync left in the side file.
//
// The order of the writes is what lets a run cut short at any point be
// finished by the next: first the vdir, card by card, each card written
// whole under its UID (a new card is its record's values under the record's
// identity); then the database, its side file and the new state of the sync
// in one safe replacement. Killed before the replacement, the database is
// the old one and the next run finds each card it wrote equal to its record
// (new on both sides, alike: paired, not doubled), each card it patched
// changed on the vdir's side only, and each card it removed gone on both.
// Records whose identities are not on disk yet (a pair without its side
// file) are saved with them before the first card is written, so that the
// cards' UIDs stay theirs.
#pragma once

#include <functional>
#include <string>

#include "exchange/sync_plan.h"
#include "model/database_state.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/dos_files.h"

namespace exchange {

struct SyncRequest {
    std::string vdir;      // the folder, as the user gave it
    std::string dataFile;  // the database's data file, for the messages
    bool dryRun = false;   // print the plan and write nothing
    SyncOptions options;
};

// Where the sync's lines go, each a line of the report.
using SyncSay = std::function<void(const std::string&)>;

// Syncs the database loaded in the book, whose lock the caller
// holds for the whole run, with the vdir: every step and conflict said, then
// a line that counts them. False once the reason is said: a vdir that cannot
// be read, a refused plan (then nothing is written), a failed write (the
// database then as it was).
bool SyncWithVdir(const platform::DosFiles& files, const velt::SettingsRecord& settings,
                  velt::AddressBook& book, velt::DatabaseState& db, const SyncRequest& request,
                  const SyncSay& say);

}  // namespace exchange
