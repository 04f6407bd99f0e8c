// The database on disk: the data file (one fixed-width line per record, then
// an end line) and the index file (one 24-byte entry per record). The same
// writers produce the PC-File+ 3.0 export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/database_state.h"
#include "model/record_fields.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "model/side_file.h"
#include "platform/dos_files.h"
#include "platform/file_replace.h"

namespace velt {

constexpr std::size_t IndexEntrySize = 24;
constexpr std::size_t IndexKeySize = 22;
constexpr std::uint16_t LargestRefCodeColumn = 999;  // what three columns hold

// A first character that marks an index key or a Name as deleted.
inline bool IsDeletedMark(char c) {
    return c == '/' || c == '\\';
}

// DatabasePath + DatabaseName + ".DTA" / ".inx", from the settings.
std::string DataFileName(const SettingsRecord& settings);
std::string IndexFileName(const SettingsRecord& settings);
// The side file beside them (model/side_file.h): ".VSD".
std::string SideFileName(const SettingsRecord& settings);

// Appends one data line, carriage return included: texts left-justified and
// cut to their columns, dates as DD/MM/YY, RefCode right-aligned in three
// columns (a value above 999 is written as 999).
void WriteDataLine(std::string& file, const AddressRecord& record);
// Appends the end line: "\", 349 blanks, carriage return.
void WriteEndLine(std::string& file);
// Appends one index entry: the first two characters of each field's data-line
// text, then the record number, low byte first.
void WriteIndexEntry(std::string& file, const AddressRecord& record, std::uint16_t recordNumber);

// The record that a data line holds, read field by field as the loader does;
// `line` is the line without its end.
AddressRecord ReadDataLine(std::string_view line);

// Reads the pair into the empty table: records in the order of the index,
// every record that either mark deletes dropped and freed. A line of the data
// file ends at a carriage return, a carriage return and line feed, or a line
// feed alone. More records than the table holds, or a file larger than a
// full table's (DataFileLimit bytes, an index of more entries than the table
// has slots), end the program with code 3 before more of it is read; a file
// that is not a regular one, cannot be read, or an index shorter than the
// records, with the run-time error report. Finishes an interrupted save of
// the pair first, and remembers what the pair on disk is
// (PairChangedOnDisk). Answers the console lines of what was loaded as far
// as it goes: a last record cut short by the file's end, an index longer
// than its data file's records.
std::vector<std::string> LoadDatabase(const platform::DosFiles& files,
                                      const SettingsRecord& settings, AddressBook& book,
                                      DatabaseState& db);
// The same for a caller that has just run RecoverDatabaseFiles, as start-up
// does before it looks for the pair: the folder is not searched twice.
std::vector<std::string> LoadRecoveredDatabase(const platform::DosFiles& files,
                                               const SettingsRecord& settings, AddressBook& book,
                                               DatabaseState& db);

// The most bytes the data file of a table of that many slots may hold: a line
// for each record and the end line, each with its carriage return and a line
// feed, and a byte of room each (352,352 for 1000 records).
std::size_t DataFileLimit(int capacity);
// The data file is read in blocks of this many bytes, a smaller one in one
// read: the C library takes a block this small from its heap instead of
// mapping it on its own, so that its pages serve the rest of the start once
// it is freed, and a block never as large as the file leaves the start's
// peak of memory to the table of records.
inline constexpr std::size_t DataFileBlock = 120 * 1024;

// The data file that a save writes for the table as it is now: a data line
// for each record in slot order, then the end line.
std::string DataFileOfTable(const AddressBook& book);
// The side file that a save writes beside that data file: an entry for each
// record in slot order, then the last sync's values as synced holds them
// (the side file's S entries). A record without an identity is given one here.
std::string SideFileOfTable(AddressBook& book, const std::string& data,
                            std::string_view synced = {});
// The same file as the pieces a save writes one after another: the side
// file's own lines (the head, each entry's first line, the end) are made in
// lines, and each record's kept lines and the last sync's values are taken
// where they are held, not copied. They stay valid while the table and
// synced are not changed.
struct SideFilePieces {
    std::string lines;
    std::vector<std::string_view> pieces;
    std::size_t syncedAt = 0;  // where the last sync's values begin in the file
};
SideFilePieces SideFilePiecesOfTable(AddressBook& book, const std::string& data,
                                     std::string_view synced = {});

// The index file that a save writes with it: the records numbered by their
// slots.
std::string IndexFileOfTable(const AddressBook& book);

// Gives every record of the table loaded its side entry from the side file
// on that host path: digests holds each slot's data line digest (from slot
// 1; digests[0] unused). A record the file has no entry for gets a new
// identity and no card lines; a side file that is missing, no regular file,
// too large or not of the format never stops the load. A file that could
// not be matched in full adds one line to notes (a missing one adds none).
// known gets the file read, or missing, for the next save (an unreadable
// one: none).
void AttachSideEntries(const platform::DosFiles& files, const SettingsRecord& settings,
                       AddressBook& book, const std::string& sideHost,
                       const std::vector<std::uint64_t>& digests, std::vector<std::string>& notes,
                       const platform::FileLook* seen = nullptr,
                       DatabaseState::KnownSide* known = nullptr);

// Writes the table to the pair, and the side file with it, through the safe
// replacement of the three, with its checks: a link is written through, a
// read-only file fails with access denied before anything is replaced, a file
// with other hard links is copied into once the new contents are on the disk.
// On a failure the old files stay whole, the table is untouched and the
// failure is returned; the program goes on. After a save, the pair written is
// the one remembered. Whether the pair was changed by somebody else is not
// asked here (PairChangedOnDisk). The caller holds the database's lock
// (LockDatabase), as start-up takes it. The last sync's values that the side
// file on disk holds are written again as they are: only a sync changes them.
// While the side file is the one this process last loaded or saved, they are
// read from where they stood in it (and checked as the reader checks them);
// any other side file is read and checked whole.
platform::IoResult WriteDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                                 AddressBook& book, DatabaseState& db);
// The same with the last sync's values that a sync leaves (side file S
// entries), in the same replacement as the pair.
platform::IoResult WriteDatabaseWithSyncState(const platform::DosFiles& files,
                                              const SettingsRecord& settings, AddressBook& book,
                                              DatabaseState& db, std::string_view synced);

// The side file on disk beside the pair that the settings name, read within the
// bound of the book's table; the contents point into bytes. A missing or
// unreadable file reads as one without entries (its fault says why).
SideFileContents ReadSavedSideFile(const platform::DosFiles& files, const SettingsRecord& settings,
                                   const AddressBook& book, std::string& bytes);

// The one-line report of a failed save: number, operation and file.
std::string SaveErrorReport(const platform::DosFiles& files, const SettingsRecord& settings,
                            const platform::IoResult& failure);

// Whether the pair that the settings name is not what it was when this process
// last loaded or saved it (or found it missing at start-up) (replaced, rewritten, removed, or there
// when it was not), so a save would overwrite somebody else's change. After the configuration names
// another pair, any pair found there counts as changed.
bool PairChangedOnDisk(const platform::DosFiles& files, const SettingsRecord& settings,
                       const DatabaseState& db);
// Notes the pair on disk as it is now as the one this process knows, and the
// table as it is now as saved.
void RememberPairOnDisk(const platform::DosFiles& files, const SettingsRecord& settings,
                        const AddressBook& book, DatabaseState& db);
// As at a start: no pair known yet, no table loaded.
void ForgetPairOnDisk(DatabaseState& db);

// Whether the table holds a change that no save has written: what a save
// would write of the records now differs from what it would have written of
// them as they were last loaded or saved (or found missing at start-up). A
// tag is no change, nor are blanks at the end of a field; neither is
// anything before the first load. A date changed by a century, which the
// data file's DD/MM/YY cannot show, counts as a change.
bool UnsavedChanges(const AddressBook& book, const DatabaseState& db);

// Completes or discards an interrupted save of the pair that the settings name;
// start-up runs it before it looks for the database files. An I/O failure
// ends the program with the report. Answers the console lines that report
// each marker left as it is because it names files that are not the pair's;
// the pair is loaded as it is all the same.
std::vector<std::string> RecoverDatabaseFiles(const platform::DosFiles& files,
                                              const SettingsRecord& settings);

// One look at the database that the settings name, made once and passed to each
// step that asks about it (the lock, the found check, the recovery and the
// load): the host names of the pair's files, its third file, their older
// temporaries and marker (found in one listing of their folder), what each of
// the three files is, links followed, and the lock file. A step after which
// something can have changed takes a new look: the lock, when the pair it
// locked is not the pair looked at, and the recovery, when it put a file into
// place.
struct DatabaseLook {
    platform::FilePair pair;
    platform::FileLook file[3];  // the data, index and side files
    std::string lockFile;        // the lock file's host name
    bool lockFileThere = false;
};
DatabaseLook LookAtDatabase(const platform::DosFiles& files, const SettingsRecord& settings);
// The same without the names that only the recovery and the found check ask
// after (the older temporaries and marker): for the lock after a save.
DatabaseLook LookAtDatabaseFiles(const platform::DosFiles& files, const SettingsRecord& settings);
// The recovery of the pair as looked at, which looks again when it moves a
// file.
std::vector<std::string> RecoverDatabaseFiles(const platform::DosFiles& files,
                                              const SettingsRecord& settings, DatabaseLook& look);
// The load of the pair as looked at: each file is opened without another look
// at its name (what it opened is still checked), and the pair remembered is
// the one it read.
std::vector<std::string> LoadRecoveredDatabase(const platform::DosFiles& files,
                                               const SettingsRecord& settings, AddressBook& book,
                                               DatabaseState& db, const DatabaseLook& look);

// For a command that only reads: whether an interrupted save of the pair
// waits to be completed, which only velt may do; changes nothing. report
// gets the lines about markers that would be left as they are.
bool UnfinishedSaveWaiting(const platform::DosFiles& files, const SettingsRecord& settings,
                           std::vector<std::string>& report);

// The files the pair's safe replacement uses, with the host names found for
// the DOS names that the settings give.
platform::FilePair DatabaseFilePair(const platform::DosFiles& files,
                                    const SettingsRecord& settings);
// The same for the pair of another folder and name: dosStem + ".DTA" and so
// on.
platform::FilePair FilePairOf(const platform::DosFiles& files, const std::string& dosStem);

}  // namespace velt
