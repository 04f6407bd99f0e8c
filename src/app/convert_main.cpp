// velt-convert: addresses into the database from vCard, CSV and abook files,
// and out of it into those formats and iCalendar. It finds the database as
// velt does (VELT.CFG in the start directory, the same names), takes the
// database's lock before it reads, and writes through the same safe
// replacement of the pair.
#include <getopt.h>
#include <unistd.h>

#include <clocale>
#include <memory>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/code_page.h"
#include "exchange/contact.h"
#include "exchange/formats.h"
#include "exchange/input_file.h"
#include "exchange/mail_query.h"
#include "exchange/sync_run.h"
#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "model/side_file.h"
#include "platform/headless.h"
#include "platform/io_errors.h"
#include "platform/program_exit.h"
#include "platform/visible_text.h"
#include "values/cp437.h"
#include "values/dates.h"
#include "values/text.h"

// The build passes the version of the project in.
#ifndef VELT_VERSION
#error "the build defines VELT_VERSION"
#endif

namespace {

constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int BadUsage = 2;

const char* const Usage =
    "Usage: velt-convert import [--db DIR] [--format vcard|csv|abook]\n"
    "                           [--columns LIST] [--dry-run] [--update] FILE...\n"
    "       velt-convert export [--db DIR] --format vcard|csv|abook|ics\n"
    "                           [--vcard-version 3.0|4.0] [-o FILE]\n"
    "       velt-convert query [--db DIR] TEXT\n"
    "       velt-convert sync [--db DIR] --vdir DIR [--dry-run]\n"
    "                         [--prefer vdir|database] [--force-delete]\n"
    "       velt-convert --help | --version\n";

const char* const Help =
    "Moves addresses between the Veltaro database and the files of other programs.\n"
    "\n"
    "  import     adds the addresses of each FILE (- for standard input) after the\n"
    "             records of the database, untagged, in the files' order\n"
    "  export     writes every record of the database in one format\n"
    "  query      lists the kept e-mail addresses of every record whose name or\n"
    "             address holds TEXT, as mutt's query_command reads them\n"
    "  sync       makes the database and the vdir of --vdir agree: what changed on\n"
    "             one side since the last sync goes to the other, field by field\n"
    "\n"
    "  -d, --db DIR            the start directory whose VELT.CFG names the database\n"
    "                          (default: the current directory); one without a\n"
    "                          VELT.CFG stands for the directory that VELT_HOME\n"
    "                          names, when it is set, as with velt\n"
    "  -f, --format FORMAT     vcard, csv, abook, or ics (export only); an import\n"
    "                          guesses it from each file's first line when not given\n"
    "      --columns LIST      the comma-separated names of the columns of a CSV file\n"
    "                          that has no header row (name,email,phone,notes,nick\n"
    "                          for abook's CSV)\n"
    "  -n, --dry-run           shows what would change and what would be added (for\n"
    "                          sync the whole plan), and writes nothing\n"
    "  -u, --update            a card whose UID the database has gives its record\n"
    "                          the card's values (else it is left out)\n"
    "      --vcard-version V   3.0 (the default) or 4.0\n"
    "      --vdir DIR          the folder of one .vcf to a card that sync syncs with\n"
    "      --prefer SIDE       whose value a sync keeps when both changed one field:\n"
    "                          vdir (the default) or database; both are reported\n"
    "      --force-delete      lets a sync delete more than half of what the last\n"
    "                          sync knew, or everything on one side\n"
    "  -o, --output FILE       where the export goes (default: standard output)\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (the database is left as it was; for query,\n"
    "nothing found), 2 bad usage.\n"
    "See velt-convert(1) for which field goes where.\n";

// Where the messages go. Every one may quote a file's contents or a name,
// so each is written with its control characters made visible.
struct Console {
    platform::OutputCharset charset;

    void Line(std::FILE* to, const std::string& text) const {
        std::fprintf(to, "%s\n", platform::VisibleText(text, charset).c_str());
    }
    void Say(const std::string& text, std::FILE* to = stderr) const {
        Line(to, "velt-convert: " + text);
    }
    int UsageError(const std::string& text) const {
        Say(text);
        std::fputs(Usage, stderr);
        return BadUsage;
    }
    // The end of an answer to --help or --version: done only once it is
    // written, so an output that takes nothing (a full disk) is a failure.
    int Answered() const {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return Success;
        Say(std::string("standard output: ") + std::strerror(errno));
        return Failure;
    }
};

std::string ExitText(const platform::ProgramExit& e) {
    std::string text;
    for (const std::string& line : e.lines) {
        if (line.empty()) continue;
        if (!text.empty()) text += ' ';
        text += values::Cp437ToUtf8(line);
    }
    return text.empty() ? "the database could not be read (error " + std::to_string(e.code) + ")"
                        : text;
}

// An existing file is emptied as soon as it is opened, so a failed write can leave it incomplete.
// Standard output is flushed but not closed.
bool WriteOutput(const std::string& name, const std::string& bytes, std::string& error) {
    std::FILE* out = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fflush stands first so that it runs even after a short write. Buffered data may meet a full
    // disk only here.
    ok = std::fflush(out) == 0 && ok;
    if (!ok) error = std::strerror(errno);
    // The close comes before the test of ok, so the file is closed after a failed write too, while
    // the error text stays that of the first failure.
    if (out != stdout && std::fclose(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// The database that velt started in dir would use, with its lock held.
class Database {
  public:
    explicit Database(const std::string& dir) : machine_(dir) {}
    ~Database() { velt::ReleaseDatabaseLock(database); }

    // Reads VELT.CFG (the defaults when there is none) and takes the lock. A
    // start directory that has neither VELT.CFG nor the default database
    // folder is made ready as velt's first start makes it, when fresh
    // allows: VELT.CFG with the defaults and the folder, said on the console.
    // False with the reason in error.
    bool Open(const Console& console, std::string& error, bool fresh = false) {
        try {
            const bool configured =
                velt::LoadSettingsOverDefaults(*machine_.machine.files, settings);
            velt::FinishDatabaseNames(settings);
            if (!configured && fresh && !Present(settings.DatabasePath)) MakeFirstStart(console);
        } catch (const platform::ProgramExit& e) {
            error = ExitText(e);
            return false;
        }
        const std::string folder = Host(settings.DatabasePath);
        if (!std::filesystem::is_directory(folder)) {
            error = "the database folder " + folder + " (" + settings.DatabasePath +
                    (Present(velt::ConfigFileName(*machine_.machine.files))
                         ? " in VELT.CFG"
                         : ", the default without a VELT.CFG") +
                    ") does not exist";
            return false;
        }
        velt::DatabaseLockState lock;
        platform::IoResult r =
            velt::LockDatabase(*machine_.machine.files, settings, database, lock);
        if (r.Failed()) {
            error = "cannot take the lock " + Host(velt::LockFileName(settings)) + ": " +
                    platform::IoErrorText(r.code);
            return false;
        }
        if (lock.inUse) {
            error = "the database " + DataFile() + " is in use by " +
                    (lock.holder ? "process " + std::to_string(lock.holder)
                                 : std::string("another process")) +
                    "; close it there first. Nothing was written.";
            return false;
        }
        return true;
    }

    bool Exists() const {
        return Present(velt::DataFileName(settings)) && Present(velt::IndexFileName(settings));
    }

    // The files of the start directory's machine.
    const platform::DosFiles& Files() const { return *machine_.machine.files; }

    velt::SettingsRecord settings;  // VELT.CFG in the start directory, or the defaults
    velt::AddressBook book;         // the records loaded, and those the import appends
    velt::DatabaseState database;   // the pair loaded and its lock

    // Loads the pair. An interrupted save is finished first, as velt does;
    // a command that only reads changes nothing and refuses while one waits.
    bool Load(const Console& console, std::string& error, bool readOnly) {
        velt::ResetRecordTable(book);
        try {
            std::vector<std::string> report;
            if (!readOnly) {
                report = velt::RecoverDatabaseFiles(*machine_.machine.files, settings);
            } else if (velt::UnfinishedSaveWaiting(*machine_.machine.files, settings, report)) {
                error = "an interrupted save of " + DataFile() +
                        " is waiting to be finished; start velt on this database once to finish "
                        "it, then try again. Nothing was read or written.";
                return false;
            }
            for (const std::string& line : report) console.Say(values::Cp437ToUtf8(line));
            // One file of the pair without the other is no database to start
            // afresh over: writing would replace the one that is there.
            const bool data = Present(velt::DataFileName(settings));
            const bool index = Present(velt::IndexFileName(settings));
            if (data != index) {
                error = (data ? Host(velt::DataFileName(settings))
                              : Host(velt::IndexFileName(settings))) +
                        " is there without " +
                        (data ? Host(velt::IndexFileName(settings))
                              : Host(velt::DataFileName(settings))) +
                        "; nothing was read or written";
                return false;
            }
            if (Exists())
                velt::LoadRecoveredDatabase(*machine_.machine.files, settings, book, database);
        } catch (const platform::ProgramExit& e) {
            error = ExitText(e);
            return false;
        }
        return true;
    }

    std::string DataFile() const { return Host(velt::DataFileName(settings)); }
    std::string Host(const std::string& dos) const {
        return std::filesystem::path(machine_.machine.files->HostPath(dos))
            .lexically_normal()
            .string();
    }

  private:
    void MakeFirstStart(const Console& console) {
        velt::SaveSettings(*machine_.machine.files, settings);
        const std::string folder = Host(settings.DatabasePath);
        std::error_code ec;
        std::filesystem::create_directory(folder, ec);
        console.Say("a first start in " + Host(machine_.machine.files->StartDirectory()) +
                    ": made " + Host(velt::ConfigFileName(*machine_.machine.files)) +
                    " with the defaults" +
                    (ec ? std::string() : " and the database folder " + folder));
    }

    // Whether the DOS name names a directory entry of the start directory's machine.
    bool Present(const std::string& dos) const { return machine_.machine.files->Exists(dos); }

    platform::HeadlessMachine machine_;
};

struct Options {
    std::string db = ".";
    std::optional<exchange::Format> format;
    std::vector<std::string> columns;
    bool dryRun = false;
    bool update = false;  // a card whose UID the database has updates its record
    exchange::VCardVersion version = exchange::VCardVersion::V3;
    std::string output = "-";
    std::vector<std::string> files;
    std::string vdir;
    exchange::SyncOptions sync;
};

// Empty items are kept, so that each name stays at its column's position: "a,,b" gives "a", "",
// "b". The loop runs while from equals the size, so "a," ends with an empty item and an empty list
// gives one empty item.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        items.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

// A field of a record as the reports show it, appended to out.
void AppendShownField(std::string& out, const velt::AddressRecord& r,
                      const velt::RecordField& field) {
    if (field.kind == velt::FieldKind::Text) return exchange::AppendCp437Field(out, field.text(r));
    const std::uint16_t number = r.*field.number;
    if (field.kind == velt::FieldKind::Number) {
        if (number != 0) out += std::to_string(std::min(number, velt::LargestRefCodeColumn));
        return;
    }
    const std::string t = values::NumberToDate(number, values::DDMMYY);
    const std::size_t end = t.find_last_not_of(' ');
    if (end != std::string::npos) out.append(t, 0, end + 1);
}

std::string ShownField(const velt::AddressRecord& r, const velt::RecordField& field) {
    std::string shown;
    AppendShownField(shown, r, field);
    return shown;
}

// One line for a record the import would add, appended to out with its line
// end: its fields as they will be stored, separated by " | ", made visible
// on the console. field: room for one field, kept from line to line.
void AppendShownRecord(std::string& out, int slot, const velt::AddressRecord& r,
                       platform::OutputCharset charset, std::string& field) {
    out += std::to_string(slot);
    out += ':';
    for (const velt::RecordField& f : velt::RecordFields) {
        out += f.id == velt::FieldId::Name ? " " : " | ";
        // A date's or a number's digits, and printable ASCII, which is itself
        // in the code page and on the console, go over as they are.
        if (f.kind != velt::FieldKind::Text) {
            AppendShownField(out, r, f);
            continue;
        }
        std::string_view text = f.text(r);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        if (values::PastPrintableAscii(text, 0) == text.size()) {
            out += text;
            continue;
        }
        field.clear();
        AppendShownField(field, r, f);
        platform::AppendVisibleText(out, field, charset);
    }
    out += '\n';
}

// What an update changes in a record: for each field that differs, its
// title, its value before and after.
std::vector<std::string> FieldUpdates(const velt::AddressRecord& before,
                                      const velt::AddressRecord& after) {
    std::vector<std::string> changes;
    for (const velt::RecordField& field : velt::RecordFields) {
        const std::string from = ShownField(before, field), to = ShownField(after, field);
        if (from == to) continue;
        changes.push_back(std::string(field.title) + ": " + exchange::QuotedValue(from) +
                          " \u2192 " + exchange::QuotedValue(to));
    }
    return changes;
}

// How much of a report or a list is written at once.
constexpr std::size_t OutputBlock = 64 * 1024;

// Thrown by the import when one more address would pass the database's limit.
struct Overfull {
    std::string where;
};

// The report of single addresses, written as it comes a block at a time:
// its memory stays the same however much a file makes it say.
class Report {
  public:
    Report(const Console& console, std::FILE* to) : console_(console), to_(to) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report() { Flush(); }

    // One line of the pieces one after the other, each made visible where
    // it is written.
    template <class... Pieces>
    void Add(const Pieces&... pieces) {
        buffer_ += "velt-convert: ";
        (platform::AppendVisibleText(buffer_, std::string_view(pieces), console_.charset), ...);
        buffer_ += '\n';
        if (buffer_.size() >= OutputBlock) Flush();
    }
    // Before any other message, so that the lines keep their order.
    void Flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), to_);
        buffer_.clear();
    }

  private:
    const Console& console_;
    std::FILE* to_;
    std::string buffer_;
};

// What the import gathers from its files: the records it would add, only as
// many as the database can still take, appended to the book as they come
// (which is written only once every file is read), and the report, said as
// it comes.
struct Gathered {
    Gathered(const Console& console, std::FILE* to, bool update)
        : update(update), report(console, to) {}
    int before = 0;  // the records of the database
    // The records added: the book's behind before.
    int Added() const { return book->RecordCount - before; }
    // With --update: the records a card of a known UID changes, by slot, with
    // the fields they are to take.
    const bool update;
    std::vector<std::pair<int, velt::AddressRecord>> updates;
    Report report;  // for single addresses
    // A card whose UID the database has, and one without a UID equal in
    // every field to a record there, is not added again.
    std::unordered_set<std::string> uids;
    std::unordered_map<std::string, int> slots;  // the database's UIDs
    std::unordered_set<std::uint64_t> lines;     // each record's data line digest
    int knownUids = 0, knownRecords = 0;
    velt::AddressBook* book = nullptr;  // the database's records, and those added

    // The identities and data lines of the records the database has.
    void KnowDatabase(velt::AddressBook& database) {
        book = &database;
        before = database.RecordCount;
        for (int slot = 1; slot <= database.RecordCount; ++slot) {
            const velt::AddressRecord& r = *database.RecordTable[slot];
            uids.insert(std::string(r.Side.Uid()));
            slots.emplace(std::string(r.Side.Uid()), slot);
            lines.insert(LineDigest(r));
        }
    }
    static std::uint64_t LineDigest(const velt::AddressRecord& r) {
        std::string line;
        velt::WriteDataLine(line, r);
        return velt::DataLineDigest(std::string_view(line).substr(0, velt::DataLineWidth));
    }
    // Whether the database has the address already; said and counted.
    bool Known(const exchange::Imported& in, const std::string& where, const std::string& name) {
        if (!in.uid.empty() && !uids.insert(in.uid).second) {
            if (update && Updated(in, where, name)) return true;
            ++knownUids;
            report.Add(where, exchange::QuotedValue(name),
                       ": its UID is in the database already; left as it is");
            return true;
        }
        if (in.uid.empty() && lines.count(LineDigest(in.record))) {
            ++knownRecords;
            report.Add(where, exchange::QuotedValue(name),
                       ": equal in every field to a record of the database; left out");
            return true;
        }
        return false;
    }
    // With --update, a card of a UID the database has gives its record the
    // card's fields, each change said; false when nothing would change. A
    // second card of the same UID updates the record once more.
    bool Updated(const exchange::Imported& in, const std::string& where, const std::string& name) {
        auto slot = slots.find(in.uid);
        if (slot == slots.end()) return false;  // a UID twice in what is read
        auto earlier = std::find_if(updates.begin(), updates.end(),
                                    [&](const auto& u) { return u.first == slot->second; });
        const velt::AddressRecord& now =
            earlier != updates.end() ? earlier->second : *book->RecordTable[slot->second];
        const std::vector<std::string> changes = FieldUpdates(now, in.record);
        if (changes.empty()) return false;
        const std::string quoted = exchange::QuotedValue(name);
        for (const std::string& change : changes) report.Add(where, quoted, ": updated ", change);
        if (earlier != updates.end()) {
            earlier->second = in.record;
        } else {
            updates.emplace_back(slot->second, in.record);
        }
        return true;
    }
    // The line that counts the records updated, or none.
    std::string UpdatedLine() const {
        if (updates.empty()) return {};
        return "updated " + std::to_string(updates.size()) +
               " records from cards whose UID the database has";
    }
    // The line that counts what was not added again, or none.
    std::string KnownLine() const {
        if (knownUids + knownRecords == 0) return {};
        return "not added again: " + std::to_string(knownUids) +
               " cards whose UID the database has, " + std::to_string(knownRecords) +
               " equal to a record of it";
    }

    // Takes one address read from a file.
    void Take(const std::string& file, const exchange::Contact& c) {
        exchange::Imported in = exchange::RecordOfContact(c);
        const std::string where = file + ":" + std::to_string(c.line) + ": ";
        if (in.record == velt::AddressRecord{}) {
            report.Add(where, "an address without a value in any field; left out");
            for (const exchange::Unplaced& u : c.unplaced) {
                if (!u.silent) report.Add(where, exchange::UnplacedNote(u));
            }
            return;
        }
        if (Known(in, where, c.name)) return;
        if (book->RecordCount >= velt::MaxRecords) throw Overfull{where};
        if (!in.changes.empty()) {
            const std::string quoted = exchange::QuotedValue(c.name);
            for (const std::string& change : in.changes) report.Add(where, quoted, ": ", change);
        }
        in.record.Position = static_cast<std::uint16_t>(book->RecordCount + 1);
        in.record.Tagged = 0;
        velt::AppendRecord(*book, std::move(in.record));
    }
};

// Reads one input into what is gathered. False after a message.
bool ReadInput(const Console& console, const Options& o, const std::string& shown,
               exchange::InputFile& file, Gathered& gathered) {
    exchange::InputLines lines(file);
    exchange::Format format = exchange::Format::Csv;
    int read = 0;
    try {
        format = o.format.value_or(exchange::GuessFormat(lines.Start()));
        exchange::ReadContacts(format, lines, o.columns, [&](exchange::Contact&& c) {
            ++read;
            gathered.Take(shown, c);
        });
    } catch (const exchange::InputError& e) {
        gathered.report.Flush();
        console.Say(shown + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " +
                    e.message + " (read as " + std::string(exchange::FormatName(format)) + ")");
        return false;
    }
    if (read == 0) {
        gathered.report.Flush();
        console.Say(shown + ": holds no addresses (read as " +
                    std::string(exchange::FormatName(format)) + ")");
        return false;
    }
    return true;
}

// What is wrong with an import's command line, or nothing.
std::string ImportUsageFault(const Options& o) {
    if (o.files.empty()) return "import needs at least one FILE (- for standard input)";
    if (o.format == exchange::Format::ICalendar) {
        return "iCalendar is written only; import reads vcard, csv or abook";
    }
    if (std::count(o.files.begin(), o.files.end(), "-") > 1) return "- can be given only once";
    return {};
}

using Inputs = std::vector<std::unique_ptr<exchange::InputFile>>;

// Every file is there and may be read before the database is looked at.
bool OpenInputs(const Console& console, const Options& o, Inputs& inputs) {
    for (const std::string& file : o.files) {
        inputs.push_back(std::make_unique<exchange::InputFile>());
        std::string error;
        if (!inputs.back()->Open(file, error)) {
            console.Say(file + ": " + error);
            return false;
        }
    }
    return true;
}

// Reads every input into gathered, after the records the database has.
bool GatherInputs(const Console& console, const Options& o, const Inputs& inputs, Database& db,
                  Gathered& gathered) {
    gathered.KnowDatabase(db.book);
    const int room = velt::MaxRecords - gathered.before;
    try {
        for (std::size_t i = 0; i < o.files.size(); ++i) {
            const std::string shown = o.files[i] == "-" ? "(standard input)" : o.files[i];
            if (!ReadInput(console, o, shown, *inputs[i], gathered)) return false;
        }
    } catch (const Overfull& over) {
        gathered.report.Flush();
        console.Say(over.where + "one address more than the " + std::to_string(room) +
                    " that fit beside the " + std::to_string(gathered.before) + " records of " +
                    db.DataFile() + " (" + std::to_string(velt::MaxRecords) +
                    " at most); nothing was read past it: only " + std::to_string(room) +
                    " would fit. Nothing was added.");
        return false;
    }
    return true;
}

int ShowDryRun(const Console& console, const Database& db, bool existed, const Gathered& gathered) {
    const int before = gathered.before;
    const int adding = gathered.Added();
    console.Say("would add " + std::to_string(adding) + " addresses after the " +
                    std::to_string(before) + " records of " + db.DataFile() +
                    (existed ? "" : " (a new database)") + ":",
                stdout);
    // The list goes out a block at a time, as the report does.
    std::string list, field;
    for (int slot = before + 1; slot <= db.book.RecordCount; ++slot) {
        AppendShownRecord(list, slot, *db.book.RecordTable[slot], console.charset, field);
        if (list.size() >= OutputBlock || slot == db.book.RecordCount) {
            std::fwrite(list.data(), 1, list.size(), stdout);
            list.clear();
        }
    }
    if (!gathered.UpdatedLine().empty())
        console.Say("would have " + gathered.UpdatedLine(), stdout);
    if (!gathered.KnownLine().empty()) console.Say(gathered.KnownLine(), stdout);
    console.Say("dry run: nothing was written", stdout);
    return Success;
}

int AddAndSave(const Console& console, Database& db, const Gathered& gathered) {
    for (const auto& [slot, fields] : gathered.updates)
        exchange::TakeFields(*db.book.RecordTable[slot], fields);
    platform::IoResult written = velt::WriteDatabase(db.Files(), db.settings, db.book, db.database);
    if (written.Failed()) {
        console.Say("writing " + db.DataFile() + " failed: " + platform::IoErrorText(written.code) +
                    "; the database is as it was");
        return Failure;
    }
    if (!gathered.UpdatedLine().empty()) console.Say(gathered.UpdatedLine());
    if (!gathered.KnownLine().empty()) console.Say(gathered.KnownLine());
    console.Say("added " + std::to_string(gathered.Added()) + " addresses to " + db.DataFile() +
                " (" + std::to_string(db.book.RecordCount) + " records now)");
    return Success;
}

int Import(const Console& console, const Options& o) {
    if (const std::string fault = ImportUsageFault(o); !fault.empty()) {
        return console.UsageError(fault);
    }
    Inputs inputs;
    if (!OpenInputs(console, o, inputs)) return Failure;
    Database db(o.db);
    std::string error;
    if (!db.Open(console, error, !o.dryRun) || !db.Load(console, error, o.dryRun)) {
        console.Say(error);
        return Failure;
    }
    const bool existed = db.Exists();
    Gathered gathered(console, o.dryRun ? stdout : stderr, o.update);
    if (!GatherInputs(console, o, inputs, db, gathered)) return Failure;
    gathered.report.Flush();
    return o.dryRun ? ShowDryRun(console, db, existed, gathered)
                    : AddAndSave(console, db, gathered);
}

// The database's records as contacts, read under the lock as a command that
// only reads does; false once the reason it cannot is said. what: what the
// command does with them, for the message of a missing database.
bool ReadContacts(const Console& console, const Options& o, const char* what,
                  std::vector<exchange::Contact>& contacts) {
    Database db(o.db);
    std::string error;
    // A first save cut short leaves one file of the pair: the waiting save is
    // what to say then, not that there is no database.
    if (!db.Open(console, error) || !db.Load(console, error, true)) {
        console.Say(error);
        return false;
    }
    if (!db.Exists()) {
        console.Say("there is no database " + db.DataFile() + " to " + what);
        return false;
    }
    contacts.reserve(static_cast<std::size_t>(db.book.RecordCount));
    for (int slot = 1; slot <= db.book.RecordCount; ++slot) {
        contacts.push_back(exchange::ContactOfRecord(*db.book.RecordTable[slot]));
    }
    return true;
}

int Export(const Console& console, const Options& o) {
    if (!o.format) return console.UsageError("export needs --format vcard, csv, abook or ics");
    if (!o.files.empty()) return console.UsageError("export takes no FILE; use -o FILE");
    std::vector<exchange::Contact> contacts;
    if (!ReadContacts(console, o, "export", contacts)) return Failure;
    std::string error;
    std::string bytes = exchange::WriteContacts(*o.format, contacts, o.version, std::time(nullptr));
    if (!WriteOutput(o.output, bytes, error)) {
        console.Say((o.output == "-" ? std::string("standard output") : o.output) + ": " + error);
        return Failure;
    }
    return Success;
}

// The mail programs' query: exit 1 when nothing is found.
int Query(const Console& console, const Options& o) {
    if (o.files.size() != 1) return console.UsageError("query takes one TEXT");
    if (o.format || o.output != "-") return console.UsageError("query takes no --format or -o");
    std::vector<exchange::Contact> contacts;
    if (!ReadContacts(console, o, "query", contacts)) return Failure;
    const exchange::QueryAnswer answer = exchange::AnswerQuery(contacts, o.files[0]);
    std::string error;
    if (!WriteOutput("-", answer.text, error)) {
        console.Say("standard output: " + error);
        return Failure;
    }
    return answer.found > 0 ? Success : Failure;
}

// The sync: under the lock for the whole run, the pair loaded (an interrupted
// save finished first, unless it is a dry run), then the sync's own body.
int Sync(const Console& console, const Options& o) {
    if (o.vdir.empty()) return console.UsageError("sync needs --vdir DIR");
    if (!o.files.empty() || o.format) return console.UsageError("sync takes no FILE or --format");
    Database db(o.db);
    std::string error;
    if (!db.Open(console, error, !o.dryRun) || !db.Load(console, error, o.dryRun)) {
        console.Say(error);
        return Failure;
    }
    const exchange::SyncRequest request{o.vdir, db.DataFile(), o.dryRun, o.sync};
    // Said a block at a time, as the import's report: a first sync of many
    // rich cards names every value no field holds.
    Report report(console, o.dryRun ? stdout : stderr);
    const bool done = exchange::SyncWithVdir(db.Files(), db.settings, db.book, db.database, request,
                                             [&](const std::string& line) { report.Add(line); });
    return done ? Success : Failure;
}

enum { OptColumns = 256, OptVCardVersion, OptVdir, OptPrefer, OptForceDelete };
const option LongOptions[] = {
    {"db", required_argument, nullptr, 'd'},
    {"format", required_argument, nullptr, 'f'},
    {"columns", required_argument, nullptr, OptColumns},
    {"dry-run", no_argument, nullptr, 'n'},
    {"update", no_argument, nullptr, 'u'},
    {"vcard-version", required_argument, nullptr, OptVCardVersion},
    {"output", required_argument, nullptr, 'o'},
    {"vdir", required_argument, nullptr, OptVdir},
    {"prefer", required_argument, nullptr, OptPrefer},
    {"force-delete", no_argument, nullptr, OptForceDelete},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Takes the option that getopt_long answered; an exit code when it ends the
// program (a fault in it, --help, --version).
std::optional<int> TakeOption(int c, char** argv, const Console& console, Options& o) {
    switch (c) {
        case 'd':
            o.db = optarg;
            return {};
        case 'f':
            o.format = exchange::FormatNamed(optarg);
            if (!o.format) return console.UsageError(std::string("unknown format: ") + optarg);
            return {};
        case OptColumns:
            o.columns = SplitList(optarg);
            return {};
        case 'n':
            o.dryRun = true;
            return {};
        case 'u':
            o.update = true;
            return {};
        case OptVCardVersion:
            if (std::strcmp(optarg, "3.0") == 0 || std::strcmp(optarg, "3") == 0) {
                o.version = exchange::VCardVersion::V3;
            } else if (std::strcmp(optarg, "4.0") == 0 || std::strcmp(optarg, "4") == 0) {
                o.version = exchange::VCardVersion::V4;
            } else {
                return console.UsageError(std::string("unknown vCard version: ") + optarg);
            }
            return {};
        case 'o':
            o.output = optarg;
            return {};
        case OptVdir:
            o.vdir = optarg;
            return {};
        case OptPrefer:
            if (std::strcmp(optarg, "vdir") == 0) {
                o.sync.policy = exchange::ConflictPolicy::VdirWins;
            } else if (std::strcmp(optarg, "database") == 0) {
                o.sync.policy = exchange::ConflictPolicy::DatabaseWins;
            } else {
                return console.UsageError(std::string("--prefer takes vdir or database, not ") +
                                          optarg);
            }
            return {};
        case OptForceDelete:
            o.sync.forceDelete = true;
            return {};
        case 'h':
            std::fputs(Usage, stdout);
            std::fputs("\n", stdout);
            std::fputs(Help, stdout);
            return console.Answered();
        case 'V':
            std::printf("velt-convert (Veltaro) %s\n", VELT_VERSION);
            return console.Answered();
        case ':':
            return console.UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default:
            return console.UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
}

// The start directory made absolute and plain; false when there is none.
bool SettleStartDirectory(const Console& console, Options& o) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(o.db, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        console.Say("the start directory " + o.db + " does not exist");
        return false;
    }
    o.db = dir.lexically_normal().string();
    if (o.db.size() > 1 && o.db.back() == '/') o.db.pop_back();
    velt::StartDirectoryChoice start =
        velt::ChooseStartDirectory(o.db, std::getenv(velt::StartDirectoryVariable));
    if (!start.problem.empty()) {
        console.Say(start.problem);
        return false;
    }
    o.db = std::move(start.directory);
    return true;
}

int RunCommand(const Console& console, const std::string& command, const Options& o) {
    try {
        if (command == "import") return Import(console, o);
        if (command == "export") return Export(console, o);
        if (command == "query") return Query(console, o);
        if (command == "sync") return Sync(console, o);
    } catch (const platform::ProgramExit& e) {
        console.Say(ExitText(e));
        return Failure;
    } catch (const std::exception& e) {
        console.Say(e.what());
        return Failure;
    }
    return console.UsageError("unknown command " + command + " (import, export, query or sync)");
}

}  // namespace

int main(int argc, char** argv) {
    // Only to learn the charset that messages are written in.
    std::setlocale(LC_CTYPE, "");
    const Console console{platform::LocaleOutputCharset()};
    Options o;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":d:f:nuo:hV", LongOptions, nullptr)) != -1) {
        if (std::optional<int> end = TakeOption(c, argv, console, o)) return *end;
    }
    std::vector<std::string> rest(argv + optind, argv + argc);
    if (rest.empty()) return console.UsageError("say import or export");
    const std::string command = rest.front();
    o.files.assign(rest.begin() + 1, rest.end());
    if (!SettleStartDirectory(console, o)) return Failure;
    return RunCommand(console, command, o);
}
