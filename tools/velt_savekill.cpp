// A process to be killed in the middle of saving: it saves two known tables
// in turn, as fast as it can, until something stops it.
//
//     velt_savekill init DIRECTORY
//         writes DB/A.DTA, DB/A.inx, DB/A.VSD and the same of B, the two
//         tables (each record with its identity and kept card lines) as a
//         clean save writes them, and the database DB/VELT.* as table A.
//     velt_savekill serve DIRECTORY
//         runs, one after another, each in a copy of this process (a fork
//         that has loaded nothing yet), one for each line "run" or
//         "run noflush" on standard input. A run loads DB/VELT.* as the
//         program does at its start (finishing or discarding an interrupted
//         save first), prints "loaded A pid N", "loaded B pid N" or "loaded
//         neither: WHY pid N" with its process id, then saves the other
//         table, then the first one, and so on for ever. With noflush the
//         files are not flushed to the disk, which a kill does not need and
//         which makes each save short. Once the copy has ended: "ended
//         signal N" or "ended status N".
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/headless.h"
#include "platform/program_exit.h"
#include "support/records.h"

namespace {

// Two tables that differ in every file and in their number of records, so
// that a data file of one beside the index of the other is never either.
std::vector<velt::AddressRecord> Table(char which) {
    const bool a = which == 'A';
    std::vector<velt::AddressRecord> table;
    const int count = a ? 20 : 45;
    for (int i = 1; i <= count; ++i) {
        velt::AddressRecord r;
        r.Name = std::string(a ? "Alpha " : "Bravo ") + std::to_string(i);
        r.Address = std::to_string(i) + (a ? " Aspen Row" : " Birch Lane");
        r.City = a ? "AYLESBURY" : "BANBURY";
        std::string telephone = "0";
        telephone += std::to_string(1000000 + i * (a ? 7 : 13));
        r.Telephone = telephone;
        r.RefCode = static_cast<std::uint16_t>(a ? i : 500 + i);
        r.Information = std::string(static_cast<std::size_t>(i % 5) * 20, a ? 'a' : 'b');
        const std::string id = std::string(a ? "alpha-" : "bravo-") + std::to_string(i);
        r.Side.Assign(id, "EMAIL:" + id + "@example.org\nTITLE:" + std::string(i, 't') + "\n");
        table.push_back(r);
    }
    return table;
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One line on standard output, written at once: the parent reads it through
// a pipe and kills this process soon after.
void Say(const std::string& line) {
    std::string text = line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void SaveAs(const platform::DosFiles& files, velt::SettingsRecord& settings,
            velt::AddressBook& book, const std::string& name,
            const std::vector<velt::AddressRecord>& table) {
    velt::SetDatabaseName(settings, name);
    testing_support::FillTable(book, table);
    velt::DatabaseState state;
    if (platform::IoResult r = velt::WriteDatabase(files, settings, book, state); r.Failed()) {
        throw platform::ProgramExit{r.code, {velt::SaveErrorReport(files, settings, r)}};
    }
}

// Which table the pair holds, judged both by what loads (the records and
// their identities) and by the bytes of the three files, since a mixed pair
// can load as one of the tables.
std::string Loaded(const platform::DosFiles& files, const velt::SettingsRecord& settings,
                   velt::AddressBook& book, velt::DatabaseState& state,
                   const std::filesystem::path& db) {
    velt::ResetRecordTable(book);
    velt::LoadDatabase(files, settings, book, state);
    const std::string data = velt::DataFileOfTable(book);
    const std::string side = velt::SideFileOfTable(book, data);
    const std::string onDiskData = Slurp(db / "VELT.DTA");
    const std::string onDiskIndex = Slurp(db / "VELT.inx");
    const std::string onDiskSide = Slurp(db / "VELT.VSD");
    for (char which : {'A', 'B'}) {
        std::string name(1, which);
        if (data == Slurp(db / (name + ".DTA")) && onDiskData == Slurp(db / (name + ".DTA")) &&
            onDiskIndex == Slurp(db / (name + ".inx")) && side == Slurp(db / (name + ".VSD")) &&
            onDiskSide == side) {
            return name;
        }
    }
    return "neither: " + std::to_string(book.RecordCount) + " records, data file of " +
           std::to_string(onDiskData.size()) + " bytes, index of " +
           std::to_string(onDiskIndex.size()) + " bytes";
}

// What ended the process, said; its exit status.
int SayEnd(const platform::ProgramExit& e) {
    std::string report = "ended with " + std::to_string(e.code);
    for (const std::string& line : e.lines) report += ": " + line;
    Say(report);
    return e.code == 0 ? 1 : e.code;
}

// Loads the pair, says which table it holds, and saves the two tables in
// turn until the process is stopped; the exit status of a save that failed.
int SaveForEver(const platform::DosFiles& files, const velt::SettingsRecord& settings,
                velt::AddressBook& book, const std::filesystem::path& db,
                const std::vector<velt::AddressRecord> (&tables)[2], pid_t pid) {
    try {
        velt::DatabaseState state;
        const std::string found = Loaded(files, settings, book, state, db);
        Say("loaded " + found + " pid " + std::to_string(pid));
        int next = found == "A" ? 1 : 0;
        for (;;) {
            testing_support::FillTable(book, tables[next]);
            if (platform::IoResult r = velt::WriteDatabase(files, settings, book, state);
                r.Failed()) {
                throw platform::ProgramExit{r.code, {velt::SaveErrorReport(files, settings, r)}};
            }
            next = 1 - next;
        }
    } catch (const platform::ProgramExit& e) {
        return SayEnd(e);
    }
}

// A run for each line of standard input, each in a fork of this process.
int Serve(platform::HeadlessMachine& machine, const velt::SettingsRecord& settings,
          const std::filesystem::path& db, const std::vector<velt::AddressRecord> (&tables)[2]) {
    for (std::string command; std::getline(std::cin, command);) {
        if (command != "run" && command != "run noflush") return 2;
        const pid_t pid = ::fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            if (command == "run noflush") platform::SetFlushToDisk(false);
            velt::AddressBook book(&machine.memory.Account());
            ::_exit(SaveForEver(*machine.machine.files, settings, book, db, tables, ::getpid()));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Say(WIFSIGNALED(status) ? "ended signal " + std::to_string(WTERMSIG(status))
                                : "ended status " + std::to_string(WEXITSTATUS(status)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: velt_savekill init|serve DIRECTORY\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path dir = std::filesystem::absolute(argv[2]);
    const std::filesystem::path db = dir / "DB";
    std::filesystem::create_directories(db);

    platform::HeadlessMachine machine(dir.string());
    velt::SettingsRecord settings;
    const std::vector<velt::AddressRecord> tables[2] = {Table('A'), Table('B')};

    if (mode == "init") {
        velt::AddressBook book(&machine.memory.Account());
        const platform::DosFiles& files = *machine.machine.files;
        try {
            SaveAs(files, settings, book, "A", tables[0]);
            SaveAs(files, settings, book, "B", tables[1]);
            SaveAs(files, settings, book, "VELT", tables[0]);
        } catch (const platform::ProgramExit& e) {
            return SayEnd(e);
        }
        return 0;
    }
    return mode == "serve" ? Serve(machine, settings, db, tables) : 2;
}
