// velt-convert as the user runs it: the real binary on start directories of
// its own, through its command line.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "model/database_lock.h"
#include "model/settings.h"
#include "platform/file_lock.h"
#include "support/convert_fixture.h"
#include "support/headless_program.h"

namespace {

using testing_support::Convert;
using testing_support::FullRecords;
using testing_support::TempDir;
using testing_support::WriteDatabaseOf;

// The bytes of both database files, compared whole, so that a change in either one shows.
struct Pair {
    std::string data, index;
    bool operator==(const Pair&) const = default;
};

// Reads the folder and name used when no VELT.CFG says otherwise; the test that writes one looks
// at its files directly.
Pair PairOf(const TempDir& dir) {
    return {dir.Read("DB/VELT.DTA"), dir.Read("DB/VELT.inx")};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Exports one database in each format, imports the file into an empty folder and expects the same
// bytes in both files, so a field that is lost, cut or moved on either way fails the test.
TEST(VeltConvert, EveryFieldSurvivesEachFormatBothWays) {
    TempDir from, file;
    WriteDatabaseOf(from.Path(), FullRecords());
    const Pair original = PairOf(from);
    // The options also run through the ways to give a value: as the next argument, after an equals
    // sign and with the short -f.
    struct Case {
        std::vector<std::string> options;
        const char* name;
    } cases[] = {{{"--format", "vcard"}, "out.vcf"},
                 {{"--format", "vcard", "--vcard-version", "4.0"}, "out4.vcf"},
                 {{"--format=csv"}, "out.csv"},
                 {{"-f", "abook"}, "addressbook"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export", "--db", from.Path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", (file / c.name).string()});
        auto out = Convert(args);
        ASSERT_EQ(out.status, 0) << c.name << ": " << out.err;
        TempDir to;
        // Only the folder is made; the import has to create the pair of files in it.
        std::filesystem::create_directories(to / "DB");
        // The format is found from the file's contents.
        auto in = Convert({"import", "--db", to.Path().string(), (file / c.name).string()});
        ASSERT_EQ(in.status, 0) << c.name << ": " << in.err;
        // An import that loses characters can still end with status 0, as the next test shows, so
        // the messages are checked as well.
        EXPECT_FALSE(Contains(in.err, "cannot hold") || Contains(in.err, "cut")) << in.err;
        EXPECT_TRUE(PairOf(to) == original) << c.name << "\n" << file.Read(c.name);
    }
}

TEST(VeltConvert, ImportAddsBehindTheRecordsInTheFilesOrder) {
    TempDir dir;
    velt::AddressRecord first;
    first.Name = "First";
    WriteDatabaseOf(dir.Path(), {first});
    const Pair before = PairOf(dir);
    // The bytes C5 81 are the UTF-8 form of a letter that code page 437 lacks, so the first card
    // must arrive with a question mark and a warning. The second has a full birth date, which must
    // be reported too.
    const std::string vcf =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC5\x81ukasz\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Second\r\nBDAY:1950-03-04\r\nEND:VCARD\r\n";

    // A dry run shows the report and the records, and writes nothing.
    auto dry = Convert({"import", "--dry-run", "--db", dir.Path().string(), "-"}, vcf);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(Contains(dry.out, "(standard input):1: \"\xC5\x81ukasz\": name")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "cannot hold \xC5\x81")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, ":5: \"Second\": birthday \"1950-03-04\"")) << dry.out;
    // Numbering goes on behind the one record already there, so the new ones are 2 and 3.
    EXPECT_TRUE(Contains(dry.out, "2: ?ukasz")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "3: Second |")) << dry.out;
    EXPECT_TRUE(Contains(dry.out, "04/03/")) << dry.out;
    EXPECT_TRUE(PairOf(dir) == before);

    auto real = Convert({"import", "--db", dir.Path().string(), "-"}, vcf);
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_TRUE(Contains(real.err, "cannot hold")) << real.err;
    const std::string data = dir.Read("DB/VELT.DTA");
    // Three records of 350 bytes and 351 further bytes make 1401. The records start at 0, 350 and
    // 700, the old one first and the new ones in the order of the cards.
    ASSERT_EQ(data.size(), 3 * 350u + 351u);
    EXPECT_EQ(data.substr(0, 5), "First");
    EXPECT_EQ(data.substr(350, 6), "?ukasz");
    EXPECT_EQ(data.substr(700, 6), "Second");
    // The birthday lies 230 bytes into its record. 1950-03-04 is expected as day and month, with
    // two blanks where a year would stand.
    EXPECT_EQ(data.substr(700 + 230, 8), "04/03/  ");
}

TEST(VeltConvert, ADryRunListsEachFieldAsTheConsoleShowsIt) {
    TempDir dir;
    std::filesystem::create_directories(dir / "DB");
    // Letters of the code page above ASCII, a glyph, a blank at the end of
    // a name and a date, each as the record will hold it.
    const std::string vcf =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xC3\xAB M\xC3\xBCller \r\nADR:;;1 Road;Town;;;\r\n"
        "BDAY:1985-03-04\r\nNOTE:\xC2\xBD of it\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee \r\nEND:VCARD\r\n";
    auto dry = Convert({"import", "--dry-run", "--db", dir.Path().string(), "-"}, vcf);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(Contains(dry.out,
                         "\n1: Zo\xC3\xAB M\xC3\xBCller | 1 Road |  | Town |  |  |  | "
                         "04/03/85 |  |  | \xC2\xBD of it\n"))
        << dry.out;
    EXPECT_TRUE(Contains(dry.out, "\n2: Ann Lee |  |")) << dry.out;
}

TEST(VeltConvert, AnImportPastTheLimitAddsNothing) {
    TempDir dir;
    // One record short of the limit, so that two new rows are one too many and a single row fits.
    std::vector<velt::AddressRecord> records(velt::MaxRecords - 1);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].Name = "R" + std::to_string(i);
    WriteDatabaseOf(dir.Path(), records);
    const Pair before = PairOf(dir);
    const std::string csv = "Name\r\nA\r\nB\r\n";
    auto out = Convert({"import", "--db", dir.Path().string(), "-"}, csv);
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(Contains(out.err, "only 1 would fit. Nothing was added.")) << out.err;
    // The row that would have fitted must not be added either: the import takes all the rows or
    // none.
    EXPECT_TRUE(PairOf(dir) == before);
    // One more fits exactly.
    out = Convert({"import", "--db", dir.Path().string(), "-"}, "Name\r\nA\r\n");
    // Also shows that the refused import used up no room.
    EXPECT_EQ(out.status, 0) << out.err;
}

TEST(VeltConvert, NothingIsWrittenWhileAnotherProcessHoldsTheLock) {
    TempDir dir;
    WriteDatabaseOf(dir.Path(), FullRecords());
    const Pair before = PairOf(dir);
    // The test process holds the lock itself. The converter runs as a process of its own, so it
    // has to be refused and to name this process's number.
    platform::FileLock lock;
    bool taken = false;
    long holder = 0;
    // Failing and finding the lock held are separate results, so both are checked before the test
    // relies on having it.
    ASSERT_FALSE(lock.Acquire((dir / "DB" / "VELT.LCK").string(), taken, holder).Failed());
    ASSERT_TRUE(taken);
    const std::string pid = "process " + std::to_string(::getpid());
    auto in = Convert({"import", "--db", dir.Path().string(), "-"}, "Name\nA\n");
    EXPECT_EQ(in.status, 1);
    EXPECT_TRUE(Contains(in.err, pid)) << in.err;
    EXPECT_TRUE(Contains(in.err, "Nothing was written")) << in.err;
    auto out = Convert({"export", "--db", dir.Path().string(), "-f", "csv"});
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(Contains(out.err, pid)) << out.err;
    // Without -o the export goes to standard output, where a refused run must leave nothing that
    // could pass for a file.
    EXPECT_TRUE(out.out.empty());
    EXPECT_TRUE(PairOf(dir) == before);
    lock.Release();
    // The same import succeeds once the lock is released, so the lock alone caused the refusal.
    EXPECT_EQ(Convert({"import", "--db", dir.Path().string(), "-"}, "Name\nA\n").status, 0);
}

TEST(VeltConvert, BadInputNamesTheFileAndLineAndLeavesTheDatabase) {
    TempDir dir, files;
    WriteDatabaseOf(dir.Path(), FullRecords());
    const Pair before = PairOf(dir);
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half", "cut.vcf:1: the vCard begun here"},
        {"quotes.csv", "Name,City\r\nBob,Leeds\r\n\"Ann,York\r\n", "quotes.csv:3: the quoted"},
        {"junk.bin",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0"s,
         "junk.bin:1: a NUL byte"},
        {"latin1.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ren\xE9\nEND:VCARD\n",
         "latin1.vcf:3: the byte 0xE9 is not UTF-8"},
        {"utf16.csv", "\xFF\xFEN\0a\0m\0e\0"s, "utf16.csv:1: the file is UTF-16"},
        {"empty.csv", "", "empty.csv: holds no addresses"},
        {"mixed.abook", "[format]\r\n\n[0]\rname=A\n\r\nnot a key\n", "mixed.abook:6: "},
    };
    for (const Case& c : cases) {
        files.Write(c.name, c.bytes);
        auto out = Convert({"import", "--db", dir.Path().string(), (files / c.name).string()});
        EXPECT_EQ(out.status, 1) << c.name;
        EXPECT_TRUE(Contains(out.err, c.says)) << c.name << ": " << out.err;
        EXPECT_TRUE(PairOf(dir) == before) << c.name;
    }
    // 100 MB of blank lines with a stray byte at the end: read to the end, a
    // block at a time, and the line is counted right.
    std::string big = "Name\nAnn\n";
    big.resize(100u << 20, '\n');
    const std::size_t lines = static_cast<std::size_t>(std::count(big.begin(), big.end(), '\n'));
    big += "\xFF\n";
    files.Write("big.csv", big);
    auto out = Convert({"import", "--db", dir.Path().string(), (files / "big.csv").string()});
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(Contains(out.err, "big.csv:" + std::to_string(lines + 1) + ": the byte 0xFF"))
        << out.err;
    EXPECT_TRUE(PairOf(dir) == before);
}

TEST(VeltConvert, OnlyRegularFilesAreReadAndARefusalSaysWhy) {
    TempDir dir, files;
    WriteDatabaseOf(dir.Path(), FullRecords());
    const Pair before = PairOf(dir);
    files.Write("a.csv", "Name\nAnn\n");
    const std::string fifo = (files / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes the FIFO: waiting for it would hang.
    struct Case {
        std::string name;
        std::string says;
    } cases[] = {
        {fifo, fifo + ": is a FIFO, not a regular file"},
        {"/dev/zero", "/dev/zero: is a character device, not a regular file"},
        {files.Path().string(), ": is a folder, not a regular file"},
        {(files / "none.csv").string(), "none.csv: no such file"},
        {(files / "a.csv/x").string(), "a.csv/x: a name on its path is no folder"},
    };
    for (const Case& c : cases) {
        // The good file first: nothing of it is added either.
        auto out =
            Convert({"import", "--db", dir.Path().string(), (files / "a.csv").string(), c.name});
        EXPECT_EQ(out.status, 1) << c.name;
        EXPECT_TRUE(Contains(out.err, c.says)) << out.err;
        EXPECT_TRUE(PairOf(dir) == before) << c.name;
    }
    // A file the user may not read is access denied (root reads anything, so
    // the tool then runs as nobody).
    files.Write("secret.csv", "Name\nAnn\n");
    std::filesystem::permissions(files / "secret.csv", std::filesystem::perms::none);
    std::filesystem::permissions(files.Path(), std::filesystem::perms::all);
    std::vector<std::string> args = {
        testing_support::VeltConvert,   "import", "--dry-run", "--db", dir.Path().string(),
        (files / "secret.csv").string()};
    if (::geteuid() == 0) {
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    auto denied = testing_support::RunProcess(args);
    EXPECT_EQ(denied.status, 1);
    EXPECT_TRUE(Contains(denied.err, "secret.csv: access denied")) << denied.err;
}

TEST(VeltConvert, FindsTheDatabaseAsVeltDoes) {
    // VELT.CFG names another folder and name; the files are there in lower
    // case, and a byte order mark and mixed line ends do not matter.
    TempDir dir;
    // The configuration says "data" while the folder made next is "Data", so the import must find
    // it without regard to case.
    dir.Write("VELT.CFG", "data\\\r\nBOOK\r\n1\r\n1\r\n");
    std::filesystem::create_directories(dir / "Data");
    auto in = Convert({"import", "--db", dir.Path().string(), "-"},
                      "\xEF\xBB\xBFname,phone\r\nAnn,1\nBob,2\r,\nCy,3");
    ASSERT_EQ(in.status, 0) << in.err;
    // The row of empty fields adds no empty record.
    EXPECT_TRUE(Contains(in.err, "(standard input):4: an address without a value in any field"))
        << in.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "Data" / "BOOK.DTA"));
    // From here the data file's name is in lower case and the index's in capitals; the export must
    // still take them as one pair.
    std::filesystem::rename(dir / "Data" / "BOOK.DTA", dir / "Data" / "book.dta");
    auto out = Convert({"export", "--db", dir.Path().string(), "--format", "CSV"});
    ASSERT_EQ(out.status, 0) << out.err;
    // A row has eleven fields with the phone as the seventh, so six commas stand before the number
    // and four after it.
    EXPECT_TRUE(Contains(out.out, "\r\nAnn,,,,,,1,,,,\r\nBob,,,,,,2,,,,\r\nCy,,,,,,3,,,,\r\n"))
        << out.out;
    // Half a pair is left alone.
    std::filesystem::remove(dir / "Data" / "BOOK.inx");
    const std::string half = dir.Read("Data/book.dta");
    auto lone = Convert({"import", "--db", dir.Path().string(), "-"}, "Name\nDee\n");
    EXPECT_EQ(lone.status, 1);
    EXPECT_TRUE(Contains(lone.err, "book.dta is there without")) << lone.err;
    // The refused import must not touch the file that is left or make a new index for it.
    EXPECT_EQ(dir.Read("Data/book.dta"), half);
    // A path of the full forty characters keeps its closing backslash, as
    // velt keeps it: the pair goes into the folder, not beside it.
    TempDir full;
    // 2 + 38 = 40 characters with no backslash at the end. The folder expected is the first 39,
    // because the fortieth place goes to the closing backslash.
    const std::string forty = "DB" + std::string(38, 'X');
    std::filesystem::create_directory(full / forty.substr(0, 39));
    full.Write("VELT.CFG", forty + "\r\nVELT\r\n1\r\n1\r\n");
    ASSERT_EQ(Convert({"import", "--db", full.Path().string(), "-"}, "Name\nEve\n").status, 0);
    EXPECT_TRUE(std::filesystem::exists(full / forty.substr(0, 39) / "VELT.DTA"));
    // No folder for the database.
    TempDir empty;
    auto none = Convert({"export", "--db", empty.Path().string(), "-f", "csv"});
    // A missing folder gives status 1, for work that failed; status 2 is for a wrong command line.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "does not exist")) << none.err;
}

// velt-convert finds its database as velt does: VELT_HOME stands in for a
// start directory without VELT.CFG, the current one or the one --db names.
TEST(VeltConvert, VeltHomeStandsInForADirectoryWithoutConfiguration) {
    TempDir home, own, bare;
    velt::AddressRecord ada, bob;
    ada.Name = "Ada";
    bob.Name = "Bob";
    WriteDatabaseOf(home.Path(), {ada});
    WriteDatabaseOf(own.Path(), {bob});
    own.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    const auto exportFrom = [](const std::vector<std::string>& where, const TempDir& current) {
        std::vector<std::string> args = {testing_support::VeltConvert, "export", "-f", "csv"};
        args.insert(args.end(), where.begin(), where.end());
        return testing_support::RunProcess(args, {}, current.Path());
    };
    setenv(velt::StartDirectoryVariable, home.Path().c_str(), 1);
    const auto fromBare = exportFrom({}, bare);
    const auto fromBareDb = exportFrom({"--db", bare.Path().string()}, own);
    const auto fromOwn = exportFrom({}, own);
    setenv(velt::StartDirectoryVariable, (home / "gone").c_str(), 1);
    const auto gone = exportFrom({}, bare);
    const auto goneButOwn = exportFrom({}, own);
    unsetenv(velt::StartDirectoryVariable);
    for (const auto& run : {fromBare, fromBareDb}) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "\r\nAda,")) << run.out;
    }
    ASSERT_EQ(fromOwn.status, 0) << fromOwn.err;
    EXPECT_TRUE(Contains(fromOwn.out, "\r\nBob,")) << fromOwn.out;
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(Contains(gone.err, "VELT_HOME names no directory: " + (home / "gone").string()))
        << gone.err;
    EXPECT_EQ(goneButOwn.status, 0) << goneButOwn.err;
}

TEST(VeltConvert, UsageErrorsEndWithTwo) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "say import or export"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"export"}, 2, "needs --format"},
        {{"export", "--format", "pdf"}, 2, "unknown format: pdf"},
        {{"import"}, 2, "needs at least one FILE"},
        {{"import", "--format", "ics", "x"}, 2, "written only"},
        {{"import", "--bogus", "x"}, 2, "unknown option --bogus"},
        {{"export", "-f"}, 2, "needs a value"},
        {{"import", "-", "-"}, 2, "only once"},
        {{"sync"}, 2, "sync needs --vdir DIR"},
        {{"sync", "--vdir", "v", "--prefer", "mine"}, 2, "--prefer takes vdir or database"},
        {{"sync", "--vdir", "v", "x.vcf"}, 2, "sync takes no FILE"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"-V"}, 0, ""},
        {{"import", "/nonexistent/file.vcf"}, 1, "/nonexistent/file.vcf: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (!args.empty() && args[0] != "--help" && args[0] != "--version" && args[0] != "-V") {
            args.insert(args.begin() + 1, {"--db", dir.Path().string()});
        }
        auto out = Convert(args);
        EXPECT_EQ(out.status, c.status) << out.err;
        EXPECT_TRUE(Contains(out.err, c.says)) << out.err;
        if (c.status == 2) {
            EXPECT_TRUE(Contains(out.err, "Usage: velt-convert")) << out.err;
        }
    }
    const std::string help = Convert({"--help"}).out;
    EXPECT_TRUE(Contains(help, "velt-convert import"));
    EXPECT_TRUE(Contains(help, "vdir (the default) or database"));
    // An 80-column terminal shows every line whole.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* option : {"--version", "-V"}) {
        EXPECT_EQ(Convert({option}).out, "velt-convert (Veltaro) " VELT_VERSION "\n") << option;
    }
}

}  // namespace

namespace {

// A start directory with nothing in it is made ready as velt's first start
// makes it, and said so once; a dry run makes nothing.
TEST(VeltConvert, AFreshStartDirectoryGetsVeltCfgAndItsDatabaseFolder) {
    TempDir dry;
    auto tried = Convert({"import", "-n", "--db", dry.Path().string(), "-"}, "Name\nAnn\n");
    EXPECT_EQ(tried.status, 1);
    EXPECT_TRUE(Contains(tried.err, "the default without a VELT.CFG")) << tried.err;
    EXPECT_FALSE(std::filesystem::exists(dry / "VELT.CFG"));

    TempDir dir;
    auto first = Convert({"import", "--db", dir.Path().string(), "-"}, "Name\nAnn\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(Contains(first.err, "made " + (dir / "VELT.CFG").string() +
                                        " with the defaults and the database folder"))
        << first.err;
    EXPECT_EQ(dir.Read("VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "DB" / "VELT.DTA"));
    auto second = Convert({"import", "--db", dir.Path().string(), "-"}, "Name\nBob\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(Contains(second.err, "first start")) << second.err;

    // A folder of the database without VELT.CFG is used as it is, VELT.CFG
    // left unmade as before.
    TempDir folder;
    std::filesystem::create_directory(folder / "DB");
    ASSERT_EQ(Convert({"import", "--db", folder.Path().string(), "-"}, "Name\nCy\n").status, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "VELT.CFG"));
}

// The report of an import names, record by record, each value that no field
// of the database holds, under the line its record begins on, and whether
// the side file keeps it: a card's line is kept beside its record.
TEST(VeltConvert, TheReportNamesEachValueLeftOutUnderItsRecord) {
    TempDir dir, files;
    std::filesystem::create_directory(dir / "DB");
    files.Write("two.vcf",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEMAIL:ann@example.org\r\n"
                "TEL;TYPE=FAX:1\r\nTEL;TYPE=CELL:2\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:only@example.org\r\nEND:VCARD\r\n");
    const std::string file = (files / "two.vcf").string();
    auto in = Convert({"import", "--db", dir.Path().string(), file});
    ASSERT_EQ(in.status, 0) << in.err;
    const std::string said = "velt-convert: " + file;
    EXPECT_TRUE(Contains(in.err, said + ":1: \"Ann Lee\": EMAIL \"ann@example.org\": no field of "
                                        "the database holds it; kept beside the record\n"))
        << in.err;
    EXPECT_TRUE(Contains(in.err, said + ":1: \"Ann Lee\": TEL (fax) \"1\": no field")) << in.err;
    EXPECT_TRUE(Contains(in.err, said + ":8: an address without a value in any field; left out\n" +
                                     said + ":8: EMAIL \"only@example.org\": no field"))
        << in.err;
    EXPECT_TRUE(Contains(in.err, "added 1 addresses")) << in.err;
}

}  // namespace

namespace {

// A card imported keeps its UID and every line no field holds: exported
// again, they come back; imported again, a card whose UID the database has
// adds nothing, nor does a card without a UID equal to a record there.
TEST(VeltConvert, ACardKeepsItsLinesAndImportedAgainIsNoDuplicate) {
    TempDir dir, files;
    std::filesystem::create_directory(dir / "DB");
    const std::string card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
        "EMAIL;TYPE=WORK:ann@work.example\r\nitem1.TEL;TYPE=CELL:+44 1\r\n"
        "item1.X-ABLabel:mobile\r\nORG:Lee & Co\r\nTEL;TYPE=HOME:01227 2\r\nEND:VCARD\r\n";
    files.Write("one.vcf", card);
    files.Write("plain.csv", "Name,Telephone\r\nBob Roe,0123\r\n");
    const std::string vcf = (files / "one.vcf").string(), csv = (files / "plain.csv").string();
    ASSERT_EQ(Convert({"import", "--db", dir.Path().string(), vcf, csv}).status, 0);

    const auto out = Convert({"export", "--db", dir.Path().string(), "-f", "vcard"});
    ASSERT_EQ(out.status, 0) << out.err;
    // The cell number became the telephone field, written as the field is;
    // the home number is kept as its card line.
    for (const char* line :
         {"UID:card-1\r\n", "EMAIL;TYPE=WORK:ann@work.example\r\n", "ORG:Lee & Co\r\n",
          "TEL;TYPE=HOME:01227 2\r\n", "TEL;TYPE=HOME,VOICE:+44 1\r\n"}) {
        EXPECT_TRUE(Contains(out.out, line)) << line << out.out;
    }

    const std::string data = dir.Read("DB/VELT.DTA");
    auto again = Convert({"import", "--db", dir.Path().string(), vcf, csv});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Contains(again.err, "\"Ann Lee\": its UID is in the database already"))
        << again.err;
    EXPECT_TRUE(Contains(again.err, "\"Bob Roe\": equal in every field to a record")) << again.err;
    EXPECT_TRUE(Contains(again.err,
                         "not added again: 1 cards whose UID the database has, 1 "
                         "equal to a record of it"))
        << again.err;
    EXPECT_TRUE(Contains(again.err, "added 0 addresses")) << again.err;
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), data);
}

}  // namespace

namespace {

std::string Card(const std::string& uid, const std::string& name, const std::string& tel,
                 const std::string& note) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nTEL:" + tel +
           "\r\nNOTE:" + note + "\r\nEND:VCARD\r\n";
}

// With --update a card whose UID the database has gives its record the
// card's values, each changed field said with its old and new value; one
// that changes nothing is left as it is. Without --update a known UID
// changes nothing and only the card of a new UID is added.
TEST(VeltConvert, UpdateGivesAKnownRecordTheCardsValuesFieldByField) {
    TempDir dir, files;
    std::filesystem::create_directory(dir / "DB");
    files.Write("first.vcf", Card("u-1", "Ann Lee", "0123", "old note") +
                                 Card("u-2", "Bob Roe", "0456", "same"));
    files.Write("again.vcf", Card("u-1", "Ann Lee", "0999", "new note") +
                                 Card("u-2", "Bob Roe", "0456", "same") +
                                 Card("u-3", "Cy Day", "0777", "added"));
    const std::string db = dir.Path().string(), again = (files / "again.vcf").string();
    ASSERT_EQ(Convert({"import", "--db", db, (files / "first.vcf").string()}).status, 0);
    auto plain = Convert({"import", "--db", db, again});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Contains(plain.err, "\"Ann Lee\": its UID is in the database already"))
        << plain.err;
    EXPECT_FALSE(Contains(plain.err, "updated")) << plain.err;
    EXPECT_TRUE(Contains(plain.err, "added 1 addresses")) << plain.err;
    EXPECT_TRUE(Contains(plain.err, "(3 records now)")) << plain.err;
    const std::string data = dir.Read("DB/VELT.DTA");

    auto updated = Convert({"import", "--update", "--db", db, again});
    ASSERT_EQ(updated.status, 0) << updated.err;
    const std::string at = "velt-convert: " + again + ":";
    struct Said {
        std::string line;
        bool present;
    } said[] = {
        {at + "1: \"Ann Lee\": updated Telephone: \"0123\" \u2192 \"0999\"\n", true},
        {at + "1: \"Ann Lee\": updated Information: \"old note\" \u2192 \"new note\"\n", true},
        {"\"Ann Lee\": updated Name", false},
        {"\"Bob Roe\": its UID is in the database already; left as it is\n", true},
        {"\"Bob Roe\": updated", false},
        {"updated 1 records from cards whose UID the database has\n", true},
        {"added 0 addresses", true},
        {"(3 records now)", true},
    };
    for (const Said& s : said) EXPECT_EQ(Contains(updated.err, s.line), s.present) << s.line;

    const std::string after = dir.Read("DB/VELT.DTA");
    EXPECT_NE(after, data);
    const auto out = Convert({"export", "--db", db, "-f", "vcard"});
    ASSERT_EQ(out.status, 0) << out.err;
    for (const char* line : {"UID:u-1\r\n", "0999", "NOTE:new note\r\n", "UID:u-3\r\n"}) {
        EXPECT_TRUE(Contains(out.out, line)) << line << out.out;
    }
    EXPECT_FALSE(Contains(out.out, "old note")) << out.out;
    // Updated once, the same cards change nothing more.
    ASSERT_EQ(Convert({"import", "--update", "--db", db, again}).status, 0);
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), after);
}

}  // namespace
