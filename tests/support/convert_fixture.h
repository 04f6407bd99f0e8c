// What the tests of velt-convert share: the tool's path, a database written
// into a start directory by the store's own writer, and records with every
// field full, accented names and the characters that formats must quote.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "screens/backup_question.h"
#include "support/run_process.h"
#include "ui/dates.h"

namespace testing_support {

inline const std::string VeltConvert = VELT_BINARY_DIR "/velt-convert";

// Runs velt-convert with the arguments.
inline ProcessResult Convert(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), VeltConvert);
    return RunProcess(args, input);
}

// Writes the records as the database of start directory dir (DB\VELT).
inline void WriteDatabaseOf(const std::filesystem::path& dir,
                            const std::vector<velt::AddressRecord>& records) {
    std::filesystem::create_directories(dir / "DB");
    platform::HeadlessMachine machine(dir.string());
    velt::SettingsRecord settings;
    velt::AddressBook book;
    velt::DatabaseState db;
    for (const velt::AddressRecord& r : records) velt::AppendRecord(book, velt::AddressRecord(r));
    velt::RenumberPositions(book);
    ui::Toolkit tk(machine.machine);
    velt::SaveDatabase(tk, *machine.machine.files, settings, book, db, velt::Palette{});
    velt::ReleaseDatabaseLock(db);  // the tool run next takes it
}

// Loads the database of start directory dir in this process under its lock,
// as velt does, lets edit change the table (nothing when it is empty), and
// saves it through the model's writer when save is true. False when the
// lock could not be taken or the save failed.
inline bool EditDatabaseOf(const std::filesystem::path& dir,
                           const std::function<void(velt::AddressBook&)>& edit, bool save = true) {
    platform::HeadlessMachine machine(dir.string());
    velt::SettingsRecord settings;
    velt::LoadSettingsOverDefaults(*machine.machine.files, settings);
    velt::FinishDatabaseNames(settings);
    velt::DatabaseState db;
    velt::DatabaseLockState lock;
    bool done =
        !velt::LockDatabase(*machine.machine.files, settings, db, lock).Failed() && !lock.inUse;
    if (done) {
        velt::AddressBook book;
        velt::LoadDatabase(*machine.machine.files, settings, book, db);
        edit(book);
        done = !save || !velt::WriteDatabase(*machine.machine.files, settings, book, db).Failed();
    }
    velt::ReleaseDatabaseLock(db);
    return done;
}

// A text of exactly width code page 437 characters: start, then filler.
inline std::string Full(std::string start, std::size_t width, char filler = 'x') {
    start.resize(width, filler);
    return start;
}

// Three records: one with every field at its full width, accented and full
// of commas, quotes, semicolons and backslashes; one with days without a
// year; one with the edge values of the dates and RefCode.
inline std::vector<velt::AddressRecord> FullRecords() {
    std::vector<velt::AddressRecord> out(3);
    velt::AddressRecord& a = out[0];
    // Zoë Ångström-Müller, "Dr." ½ in code page 437.
    a.Name = Full("Zo\x89 \x8Fngstr\x94m-M\x81ller, \"Dr.\" \xAB", velt::NameWidth, 'e');
    a.Address = Full("Flat 3, 22 Harbour St; \"Rear\" \\ Door", velt::AddressWidth);
    a.District = Full("  Upper Hadlow, \xA4or\x82", velt::DistrictWidth);
    a.City = Full("Saint-\x90tienne", velt::CityWidth, 'E');
    a.County = Full("C\x93te d'Or; Bourgogne", velt::CountyWidth);
    a.PostCode = Full("EX1 2AB,;", velt::PostCodeWidth);
    a.Telephone = Full("+44 (0)1392 123456", velt::TelephoneWidth, '9');
    a.Birthdate = ui::DateToNumber("25/12/90");
    a.WeddingAnv = ui::DateToNumber("01/01/01");
    a.RefCode = 123;
    a.Information = Full(
        "Likes \"quotes\", commas; semicolons: back\\slashes = fine [0] # not a comment "
        "\xF8 \xF1 \xE1 \x9C",
        velt::InformationWidth, '.');
    velt::AddressRecord& b = out[1];
    b.Name =
        "Bj\x94rn \x8E"
        "berg";
    b.City = "M\x81nchen";
    b.Birthdate = ui::DateToNumber("29/02/");
    b.WeddingAnv = ui::DateToNumber("31/12/");
    velt::AddressRecord& c = out[2];
    c.Name = "Smith, John";
    c.Telephone = "0123";
    c.Birthdate = ui::DateToNumber("29/02/96");
    c.WeddingAnv = ui::DateToNumber("31/12/77");
    c.RefCode = 999;
    c.Information = "=";
    return out;
}

}  // namespace testing_support
