// velt-convert's files read by programs that nobody here wrote, and theirs
// read by velt-convert: abook, Python's vobject, csv and icalendar modules,
// all from Debian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "exchange/contact.h"
#include "exchange/csv.h"
#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "screens/backup_question.h"
#include "support/convert_fixture.h"
#include "support/headless_program.h"
#include "support/records.h"
#include "support/sample_cards.h"

namespace {

using testing_support::Convert;
using testing_support::FullRecords;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteDatabaseOf;

// An absolute path, so that another Python found earlier in PATH, without the Debian modules, is
// not taken.
const std::string Python = "/usr/bin/python3";

// Lower case digits, because the result is compared with what Python's bytes.hex() prints. The
// loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xC3 becomes "c3".
std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Empty lines are kept, since an empty value is printed as one and dropping it would shift all
// values after it. The line break at the end of the text adds no further line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a Python script on a file; each line it prints is one value, as the
// hexadecimal of its UTF-8 bytes, so that nothing is lost on the way.
std::vector<std::string> PythonValues(const std::string& script, const std::string& file) {
    // The script is appended to the prelude, so it must begin at the left margin and can use sys
    // and out. With -c the file is sys.argv[1]. A script that calls print directly, for a count,
    // gives plain digits instead of hexadecimal.
    auto run = RunProcess({Python, "-c",
                           "import sys\n"
                           "def out(v): print(str(v).encode('utf-8').hex())\n" +
                               script,
                           file});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failure the caller still gets the lines printed so far.
    EXPECT_EQ(run.status, 0) << run.err;
    return LinesOf(run.out);
}

// The record's fields in the data file of a start directory, slot by slot.
std::vector<velt::AddressRecord> RecordsIn(const TempDir& dir) {
    std::string data = dir.Read("DB/VELT.DTA");
    // The bound leaves out the end line. With two records the data has 2 * 350 + 351 = 1051 bytes:
    // offsets 0 and 350 pass, 700 does not, as 700 + 351 is no longer less than 1051. A file with
    // nothing but the end line gives no records.
    std::vector<velt::AddressRecord> out;
    // Lines of 350 bytes, then the end line of 351.
    for (std::size_t at = 0; at + 351 < data.size(); at += 350) {
        out.push_back(velt::ReadDataLine(std::string_view(data).substr(at, 349)));
    }
    return out;
}

// Removes the blanks that pad a field to its fixed width; blanks at the front stay. A column of
// blanks alone gives an empty string.
std::string Field(std::string_view column) {
    std::size_t end = column.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(column.substr(0, end + 1));
}

class ConvertPrograms : public ::testing::Test {
  protected:
    // The tests call FullRecords again for their expected values, so it has to return the same
    // records each time.
    void SetUp() override { WriteDatabaseOf(db.Path(), FullRecords()); }
    std::string Export(const std::string& format, const std::string& name) {
        std::string path = (files / name).string();
        auto out = Convert({"export", "--db", db.Path().string(), "-f", format, "-o", path});
        EXPECT_EQ(out.status, 0) << out.err;
        return path;
    }
    // Exports go to a directory of their own, so nothing but the database lies in db.
    TempDir db, files;
};

TEST_F(ConvertPrograms, VobjectReadsEveryFieldOfOurVCards) {
    // Both versions are written to the same path, so the second round also exports over an
    // existing file.
    for (const char* version : {"3.0", "4.0"}) {
        std::string path = (files / "out.vcf").string();
        ASSERT_EQ(Convert({"export", "--db", db.Path().string(), "-f", "vcard", "--vcard-version",
                           version, "-o", path})
                      .status,
                  0);
        // Prints eleven values for each card, with an empty line for a property the card does not
        // have, so the values of a card stay at fixed places. The anniversary is looked up under
        // both names, x-anniversary first, so one script serves both versions.
        std::vector<std::string> got = PythonValues(
            "import vobject\n"
            "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
            "    g = lambda k: c.contents[k][0].value if k in c.contents else ''\n"
            "    a = g('adr')\n"
            "    out(c.fn.value)\n"
            "    for part in ('street', 'extended', 'city', 'region', 'code'):\n"
            "        out(getattr(a, part) if a else '')\n"
            "    out(g('tel')); out(g('bday'))\n"
            "    out(g('x-anniversary') or g('anniversary'))\n"
            "    out(g('x-veltaro-refcode')); out(g('note'))\n",
            path);
        std::vector<std::string> expected;
        for (const velt::AddressRecord& r : FullRecords()) {
            exchange::Contact c = exchange::ContactOfRecord(r);
            auto date = [&](const std::string& iso) {
                // Only a date without a year has seven characters, and version 3.0 is expected to
                // write it without the inner hyphen: "--12-25" gives "--" + "12" + "25" =
                // "--1225". A full date such as "1990-12-25" stays as it is. Empty dates return
                // here too and never reach ParseDate.
                if (std::string(version) == "3.0" || iso.empty()) {
                    return iso.size() == 7 ? "--" + iso.substr(2, 2) + iso.substr(5) : iso;
                }
                exchange::CalendarDate d;
                exchange::ParseDate(iso, d);
                return exchange::FormatDate(d, false);
            };
            // The same order as the out calls in the script. The vectors are compared as a whole,
            // so a card too many or too few fails as well.
            for (const std::string& v :
                 {c.name, c.street, c.district, c.city, c.county, c.postCode, c.telephone,
                  date(c.birthday), date(c.anniversary), c.refCode, c.information}) {
                expected.push_back(Hex(v));
            }
        }
        EXPECT_EQ(got, expected) << version;
        // The accented name as the user typed it.
        ASSERT_FALSE(got.empty());
        // The other expected values come from the program's own ContactOfRecord. This one is
        // written out by hand, so an error in the conversion of letters cannot agree with itself.
        EXPECT_EQ(got[0], Hex("Zoë Ångström-Müller, \"Dr.\" ½eeeeeeeeeeee"));
    }
}

TEST_F(ConvertPrograms, AbookReadsOurVCards) {
    // abook neither unfolds nor unescapes, so its fields here need neither.
    TempDir plain;
    velt::AddressRecord r;
    // Byte 0x89 is ë in code page 437, the encoding of the database; abook must show it as UTF-8.
    r.Name = "Zo\x89 Smith";
    r.Address = "22 Harbour St";
    r.District = "Upper Hadlow";
    r.City = "Exeter";
    r.County = "Devon";
    r.PostCode = "EX1 2AB";
    r.Telephone = "01392 123456";
    // The day comes first and the year has two digits; in abook's output this date is 1990-12-25.
    r.Birthdate = ui::DateToNumber("25/12/90");
    r.Information = "Prefers letters";
    WriteDatabaseOf(plain.Path(), {r});
    std::string path = (files / "plain.vcf").string();
    ASSERT_EQ(Convert({"export", "--db", plain.Path().string(), "-f", "vcard", "-o", path}).status,
              0);
    auto abook = RunProcess({"abook", "--convert", "--informat", "vcard", "--infile", path,
                             "--outformat", "abook", "--outfile", "-"});
    ASSERT_EQ(abook.status, 0) << abook.err;
    // Each line is searched for with a line break on both sides, so only a whole line counts. The
    // birthday is expected under abook's key anniversary.
    for (const char* line : {"name=Zoë Smith", "address=22 Harbour St", "address2=Upper Hadlow",
                             "city=Exeter", "state=Devon", "zip=EX1 2AB", "phone=01392 123456",
                             "notes=Prefers letters", "anniversary=1990-12-25"}) {
        EXPECT_NE(abook.out.find(std::string("\n") + line + "\n"), std::string::npos)
            << line << "\n"
            << abook.out;
    }
}

TEST_F(ConvertPrograms, AbooksVCardAndCsvComeIn) {
    // Every key used here has a known fate: email and country have no field in a record, and the
    // second entry's date has no year.
    files.Write("addressbook",
                "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n\n"
                "[0]\nname=Ann Lee\nemail=ann@example.org\naddress=1 Mill Lane\n"
                "address2=Little Fenby\ncity=Lincoln\nstate=Lincolnshire\nzip=LN1 1AA\n"
                "country=UK\nphone=01522 123456\nnotes=Prefers letters\nanniversary=1985-03-07\n\n"
                "[1]\nname=Renée Dupont\nphone=0033 1 23\nanniversary=--12-25\n");
    const std::string book = (files / "addressbook").string();
    for (const char* format : {"vcard", "csv"}) {
        const std::string out = (files / (std::string("abook.") + format)).string();
        auto abook = RunProcess({"abook", "--convert", "--informat", "abook", "--infile", book,
                                 "--outformat", format, "--outfile", out});
        ASSERT_EQ(abook.status, 0) << abook.err;
        // A new directory for each format, so the count of two records is not mixed with those of
        // the round before. The DB directory is made first, as the import is given an empty start
        // directory.
        TempDir to;
        std::filesystem::create_directories(to / "DB");
        std::vector<std::string> args = {"import", "--db", to.Path().string()};
        // abook's CSV has no header row: name, email, phone, notes, nick.
        if (std::string(format) == "csv") args.push_back("--columns=name,email,phone,notes,nick");
        args.push_back(out);
        auto in = Convert(args);
        ASSERT_EQ(in.status, 0) << format << ": " << in.err;
        std::vector<velt::AddressRecord> records = RecordsIn(to);
        ASSERT_EQ(records.size(), 2u) << format;
        const velt::AddressRecord& a = records[0];
        EXPECT_EQ(Field(a.Name), "Ann Lee");
        EXPECT_EQ(Field(a.Telephone), "01522 123456");
        EXPECT_EQ(Field(a.Information), "Prefers letters");
        // The literal is split because a hexadecimal escape takes in every hex digit that follows:
        // "\x82e" would be read as one number. Byte 0x82 is é in code page 437.
        EXPECT_EQ(Field(records[1].Name),
                  "Ren\x82"
                  "e Dupont");
        // abook's CSV has only the five columns named above, so address and dates can be checked
        // for the vCard alone. The date 1985-03-07 must arrive as 07/03/85, and --12-25 as 25/12/
        // with no year.
        if (std::string(format) == "vcard") {
            EXPECT_EQ(Field(a.Address), "1 Mill Lane");
            EXPECT_EQ(Field(a.District), "Little Fenby");
            EXPECT_EQ(Field(a.City), "Lincoln");
            EXPECT_EQ(Field(a.County), "Lincolnshire");
            EXPECT_EQ(Field(a.PostCode), "LN1 1AA");
            EXPECT_EQ(a.Birthdate, ui::DateToNumber("07/03/85"));
            EXPECT_EQ(records[1].Birthdate, ui::DateToNumber("25/12/"));
        } else {
            // A value without a field does not make the import fail: the status was 0, and the
            // address is named on the error stream together with its record.
            EXPECT_NE(in.err.find("\"Ann Lee\": email \"ann@example.org\": no field"),
                      std::string::npos)
                << in.err;
        }
    }
}

TEST_F(ConvertPrograms, PythonsCsvModuleReadsEveryField) {
    std::string path = Export("csv", "out.csv");
    // The number of columns is printed before the values of each row, so a wrongly split field
    // shows up as a count other than 11. newline='' hands line breaks inside quotes through
    // unchanged.
    const std::string script =
        "import csv\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    for row in csv.reader(f):\n"
        "        print(len(row))\n"
        "        for v in row: out(v)\n";
    std::vector<std::string> expected = {"11"};
    for (const std::string& h : exchange::CsvHeader) expected.push_back(Hex(h));
    for (const velt::AddressRecord& r : FullRecords()) {
        exchange::Contact c = exchange::ContactOfRecord(r);
        expected.push_back("11");
        for (const std::string& v :
             {c.name, c.street, c.district, c.city, c.county, c.postCode, c.telephone, c.birthday,
              c.anniversary, c.refCode, c.information}) {
            expected.push_back(Hex(v));
        }
    }
    EXPECT_EQ(PythonValues(script, path), expected);

    // Line breaks, which the database cannot hold but the writer must quote.
    exchange::Contact multi;
    // Quotes, a comma and both kinds of line break in one contact. WriteCsv is called directly,
    // since such a contact cannot come out of a database.
    multi.name = "A \"B\", C";
    multi.information = "line one\nline two\r\nline three";
    files.Write("multi.csv", exchange::WriteCsv({multi}));
    std::vector<std::string> got = PythonValues(script, (files / "multi.csv").string());
    // Two rows of one count and eleven values make 24 lines. The count of the second row is at 12,
    // its name at 13 and its information, the eleventh value, at 23.
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got[13], Hex(multi.name));
    EXPECT_EQ(got[23], Hex(multi.information));
}

// The kept e-mail addresses and telephones go into columns of their own:
// Python's csv module finds them under a header that every row shares, and
// abook reads its own keys back (several e-mail addresses, mobile, work).
TEST(ConvertKeptLines, CsvAndAbookCarryTheKeptEmailsAndTelephones) {
    TempDir db, files;
    velt::AddressRecord a = testing_support::Named("Zdenek Dvorak");
    a.Telephone = "0123";
    // The lines cover what the export has to see through: a group prefix (item1.), a mailto: in
    // front of an address, and a fax number that is also typed WORK.
    a.Side.Assign("uid-zd-1",
                  "EMAIL;TYPE=HOME:zd@example.cz\nitem1.EMAIL;TYPE=WORK:mailto:zd@work.example\n"
                  "TEL;TYPE=WORK,FAX:555 9\nTEL;TYPE=CELL:+420 601\nTEL;TYPE=WORK:555 1\n"
                  "ORG:Dvořák a syn\n");
    velt::AddressRecord b = testing_support::Named("Ann Lee");
    b.Side.Assign("uid-al-2", "EMAIL:ann@example.org\n");
    velt::AddressRecord c = testing_support::Named("Bob Roe");
    WriteDatabaseOf(db.Path(), {a, b, c});
    const std::string csvPath = (files / "out.csv").string();
    ASSERT_EQ(Convert({"export", "--db", db.Path().string(), "-f", "csv", "-o", csvPath}).status,
              0);
    // DictReader files surplus values under the key None and fills a short row with None values.
    // The flag at the end of each line is therefore False only if the row is exactly as wide as
    // the header.
    const std::vector<std::string> got = PythonValues(
        "import csv\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    rows = list(csv.DictReader(f))\n"
        "    print(len(rows))\n"
        "    for r in rows:\n"
        "        out(' '.join(r[k] for k in ('Name', 'Telephone', 'E-mail 1', 'E-mail 2',\n"
        "                                    'Phone 2', 'Phone 3', 'Phone 4'))\n"
        "            + '|' + str(None in r or None in r.values()))\n",
        csvPath);
    // Seven values joined by single blanks, so empty ones leave blanks behind: Ann Lee has no
    // telephone, hence two blanks before her address, and four more empty columns after it. The 3
    // is the row count, printed without hexadecimal.
    const std::vector<std::string> expected = {
        "3", Hex("Zdenek Dvorak 0123 zd@example.cz zd@work.example 555 9 +420 601 555 1|False"),
        Hex("Ann Lee  ann@example.org    |False"), Hex("Bob Roe      |False")};
    EXPECT_EQ(got, expected);

    const std::string book = (files / "addressbook").string();
    ASSERT_EQ(Convert({"export", "--db", db.Path().string(), "-f", "abook", "-o", book}).status, 0);
    const auto abook = RunProcess({"abook", "--convert", "--informat", "abook", "--infile", book,
                                   "--outformat", "vcard", "--outfile", "-"});
    ASSERT_EQ(abook.status, 0) << abook.err;
    // The record's own telephone comes back as HOME, the kept numbers as CELL and WORK.
    for (const char* line : {"TEL;HOME:0123\r\n", "TEL;CELL:+420 601\r\n", "TEL;WORK:555 1\r\n",
                             "INTERNET:zd@example.cz\r\n", "INTERNET:zd@work.example\r\n",
                             "INTERNET:ann@example.org\r\n"}) {
        EXPECT_NE(abook.out.find(line), std::string::npos) << line << abook.out;
    }
    // The fax is typed WORK as well, but the work number abook gives back has to be 555 1.
    EXPECT_EQ(abook.out.find("555 9"), std::string::npos) << abook.out;
}

// A card imported and exported again gives back its own name, N, ORG and
// note while the fields hold what the import made of them (letters code page
// 437 lacks, a note cut to its field, a name made of N or ORG); a name changed
// since gets an N of its own.
TEST(ConvertKeptLines, VobjectReadsTheOriginalNameAndNoteBack) {
    TempDir db, files;
    std::filesystem::create_directories(db / "DB");
    // Longer than the note field, so the database holds only part of it, while the export must
    // return all 140 characters.
    const std::string note(140, 'n');
    // names may hold several properties, separated by line breaks of their own; a card can thus
    // have FN and N, only N or only ORG.
    auto card = [](const std::string& uid, const std::string& names, const std::string& note) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + names + "\r\nNOTE:" + note +
               "\r\nEND:VCARD\r\n";
    };
    files.Write("in.vcf", card("zd", "FN:Zdeněk Dvořák\r\nN:Dvořák;Zdeněk;;;", note) +
                              card("ao", "FN:Åke Öberg\\, Jr.\r\nN:Öberg;Åke;;;Jr.", "short") +
                              card("al", "FN:Ann Lee\r\nN:Lee;Ann;Mary;;", "was") +
                              card("jd", "N:Dvořáková;Jana;Marie;Ing.;", "n only") +
                              card("ac", "ORG:Acme;Sales", "org only"));
    // The UID is that of Ann Lee's card, so the update changes her record instead of adding one:
    // five cards go in and five are expected back. It runs after the first import because it needs
    // that record to exist.
    files.Write("changed.vcf", card("al", "FN:Ann Other\r\nN:Lee;Ann;Mary;;", "now"));
    const std::string dir = db.Path().string();
    ASSERT_EQ(Convert({"import", "--db", dir, (files / "in.vcf").string()}).status, 0);
    ASSERT_EQ(Convert({"import", "--update", "--db", dir, (files / "changed.vcf").string()}).status,
              0);
    const std::string path = (files / "out.vcf").string();
    ASSERT_EQ(Convert({"export", "--db", dir, "-f", "vcard", "-o", path}).status, 0);
    const std::vector<std::string> got = PythonValues(
        "import vobject\n"
        "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    n = c.n.value\n"
        "    org = ';'.join(c.org.value) if hasattr(c, 'org') else ''\n"
        "    out('|'.join([c.fn.value, n.prefix, n.family, n.given, n.additional, n.suffix,\n"
        "                  org, c.note.value]))\n",
        path);
    // The parts are full name, prefix, family, given, additional, suffix, organisation and note.
    // Ann Other's N is made from the new name: family Other, and Mary is gone. Where the card had
    // no FN, the name is made from N, "Ing. Jana Marie Dvořáková", or from ORG, "Acme, Sales", and
    // the original property still comes back beside it.
    const std::vector<std::string> expected = {
        Hex("Zdeněk Dvořák||Dvořák|Zdeněk||||" + note),
        Hex("Åke Öberg, Jr.||Öberg|Åke||Jr.||short"), Hex("Ann Other||Other|Ann||||now"),
        Hex("Ing. Jana Marie Dvořáková|Ing.|Dvořáková|Jana|Marie|||n only"),
        Hex("Acme, Sales||||||Acme;Sales|org only")};
    EXPECT_EQ(got, expected);
}

// Each event read by python3-icalendar and expanded with python3-dateutil
// over eight years: every date fires once a year, 29 February on the last day
// of February in the years without one. Its UID is its record's identity and
// the date's kind: after a sort and a delete the same events keep theirs.
TEST_F(ConvertPrograms, IcalendarFindsOneYearlyEventPerDate) {
    // Prints four lines per event: summary, start, the days on which it fires, and UID. The start
    // is a plain date and is combined with midnight because rrulestr works with datetimes.
    // inc=True is needed since some dates fall exactly on the ends of the range, 1 January 2101
    // and 31 December 2108.
    const std::string script =
        "from icalendar import Calendar\n"
        "from dateutil.rrule import rrulestr\n"
        "import datetime\n"
        "cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "for e in cal.walk('VEVENT'):\n"
        "    start = e.decoded('dtstart')\n"
        "    out(e.get('summary')); out(start.isoformat())\n"
        "    rule = rrulestr(e.get('rrule').to_ical().decode(),\n"
        "                    dtstart=datetime.datetime.combine(start, datetime.time()))\n"
        "    days = rule.between(datetime.datetime(2101, 1, 1), datetime.datetime(2108, 12, 31), "
        "inc=True)\n"
        "    out(' '.join(d.strftime('%Y-%m-%d') for d in days)); out(e.get('uid'))\n";
    std::string path = Export("ics", "out.ics");
    std::vector<std::string> got = PythonValues(script, path);
    const std::string a = "Zoë Ångström-Müller, \"Dr.\" ½eeeeeeeeeeee";
    // Pairs of summary and start date, six events in all. Two lines here stand for four lines of
    // output, hence the factor 2 in the size check.
    std::vector<std::string> expected = {
        "Birthday: " + a,        "1990-12-25", "Wedding anniversary: " + a,        "2001-01-01",
        "Birthday: Björn Äberg", "2000-02-29", "Wedding anniversary: Björn Äberg", "2000-12-31",
        "Birthday: Smith, John", "1996-02-29", "Wedding anniversary: Smith, John", "2077-12-31"};
    ASSERT_EQ(got.size(), expected.size() * 2);
    std::map<std::string, std::string> uidOf;  // by summary
    for (std::size_t e = 0; e < expected.size() / 2; ++e) {
        EXPECT_EQ(got[4 * e], Hex(expected[2 * e]));
        EXPECT_EQ(got[4 * e + 1], Hex(expected[2 * e + 1]));
        // The part from the fifth character on, such as "-12-25", is put behind each year from
        // 2101 to 2108. These lie after the latest start, 2077. For 29 February the leap years
        // 2104 and 2108 keep the day and the other six get the 28th; no century year is in the
        // range, so dividing by 4 is enough.
        const std::string monthDay = expected[2 * e + 1].substr(4);
        std::string days;
        for (int year = 2101; year <= 2108; ++year) {
            std::string day = std::to_string(year) + monthDay;
            if (monthDay == "-02-29" && year % 4 != 0) day = std::to_string(year) + "-02-28";
            if (year > 2101) days += ' ';
            days += day;
        }
        EXPECT_EQ(got[4 * e + 2], Hex(days)) << expected[2 * e];
        uidOf[got[4 * e]] = got[4 * e + 3];
    }
    std::set<std::string> uids;
    for (const auto& [summary, uid] : uidOf) uids.insert(uid);
    // Fewer UIDs than summaries would mean that two events share one, for instance the birthday
    // and the anniversary of the same record.
    EXPECT_EQ(uids.size(), uidOf.size());

    // Sorted by name descending and the first record deleted, then saved.
    {
        platform::HeadlessMachine machine(db.Path().string());
        velt::SettingsRecord settings;
        velt::AddressBook book;
        velt::DatabaseState state;
        velt::LoadDatabase(*machine.machine.files, settings, book, state);
        book.SortSpec = {velt::SortField::Name, velt::SortOrder::Descending};
        velt::SortRecords(book);
        // Frees the last slot, which after the descending sort holds the lowest name, so no gap is
        // left in the table. The count is lowered afterwards because it serves as the slot number
        // here.
        velt::FreeRecord(book, book.RecordCount);
        --book.RecordCount;
        ui::Toolkit tk(machine.machine);
        velt::SaveDatabase(tk, *machine.machine.files, settings, book, state, velt::Palette{});
        // Given back before the next export, which opens the same database in a process of its
        // own.
        velt::ReleaseDatabaseLock(state);
    }
    got = PythonValues(script, Export("ics", "again.ics"));
    // Two records with two dates each are left: 4 events of 4 lines. The UIDs are looked up by
    // summary, as the sort has changed the order of the events.
    ASSERT_EQ(got.size(), 16u);
    for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(got[4 * e + 3], uidOf[got[4 * e]]);
}

}  // namespace

namespace {

// A database whose records carry identities and kept card lines, exported as
// vCards: python3-vobject finds each UID and every kept property beside the
// fields, a kept line of a property the fields write (N, NOTE) gives way to
// the field, and khard lists every card of a vdir made of the export, one
// card per file, with every kept property in its details.
TEST(ConvertKeptLines, VobjectAndKhardFindTheUidAndEveryKeptProperty) {
    TempDir db, files;
    velt::AddressRecord a = testing_support::Named("Zdenek Dvorak");
    a.Information = "current note";
    // N and NOTE are kept here with outdated contents on purpose. Below, the family name must be
    // Dvorak and not Old, the note must be the current one, and there must be exactly one N.
    a.Side.Assign("uid-zd-1",
                  "EMAIL;TYPE=HOME:zd@example.cz\nEMAIL;TYPE=WORK:zd@work.example\n"
                  "item1.TEL;TYPE=CELL:+420 601 000 000\nORG:Dvořák a syn\n"
                  "TITLE:Skladatel\nURL:https://example.cz/zd\nN:Old;Name;;;\n"
                  "NOTE:stale note\n");
    velt::AddressRecord b = testing_support::Named("Ann Lee");
    b.Side.Assign("uid-al-2", "EMAIL:ann@example.org\n");
    WriteDatabaseOf(db.Path(), {a, b});
    const std::string path = (files / "out.vcf").string();
    ASSERT_EQ(Convert({"export", "--db", db.Path().string(), "-f", "vcard", "-o", path}).status, 0);
    std::vector<std::string> got = PythonValues(
        "import vobject\n"
        "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    vs = lambda k: [p.value for p in c.contents.get(k, [])]\n"
        "    out(c.uid.value); out(' '.join(vs('email'))); out(' '.join(vs('tel')))\n"
        "    out(' '.join(vs('org')[0]) if vs('org') else ''); out(' '.join(vs('title')))\n"
        "    out(' '.join(vs('url'))); out(len(vs('n'))); out(c.n.value.family)\n"
        "    out(' '.join(vs('note')))\n",
        path);
    // Nine values per card. The second card has only an e-mail address, so its empty entries check
    // that nothing of the first card's lines slips into it.
    const std::vector<std::string> expected = {"uid-zd-1",
                                               "zd@example.cz zd@work.example",
                                               "+420 601 000 000",
                                               "Dvořák a syn",
                                               "Skladatel",
                                               "https://example.cz/zd",
                                               "1",
                                               "Dvorak",
                                               "current note",
                                               "uid-al-2",
                                               "ann@example.org",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "1",
                                               "Lee",
                                               ""};
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], Hex(expected[i])) << i;

    // One card per file, as a vdir holds them.
    const std::string all = testing_support::SlurpFile(path);
    std::filesystem::create_directories(files / "book");
    // Cuts the export at each END:VCARD, whose line is 11 bytes long with its CR and LF, and goes
    // on searching from there. The files are named 0.vcf, 1.vcf and so on, and are written in
    // binary so that the line ends stay as exported.
    for (std::size_t from = 0, n = 0; (from = all.find("BEGIN:VCARD", from)) != std::string::npos;
         ++n) {
        const std::size_t end = all.find("END:VCARD\r\n", from) + 11;
        std::ofstream(files / "book" / (std::to_string(n) + ".vcf"), std::ios::binary)
            << all.substr(from, end - from);
        from = end;
    }
    const std::string config = (files / "khard.conf").string();
    // /bin/false as editor makes sure that khard cannot open an interactive one.
    std::ofstream(config) << "[addressbooks]\n[[book]]\npath = " << (files / "book").string()
                          << "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n";
    // The timeout ends khard after a minute if it should wait for input, so the test fails instead
    // of hanging.
    const auto listed = RunProcess({"timeout", "60", "khard", "-c", config, "list", "--parsable"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("uid-zd-1\tZdenek Dvorak\tbook"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("uid-al-2\tAnn Lee\tbook"), std::string::npos) << listed.out;
    const auto shown = RunProcess(
        {"timeout", "60", "khard", "-c", config, "show", "--format", "vcard", "uid:uid-zd-1"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const char* kept : {"zd@example.cz", "zd@work.example", "+420 601 000 000", "Dvořák a syn",
                             "Skladatel", "https://example.cz/zd"}) {
        EXPECT_NE(shown.out.find(kept), std::string::npos) << kept << "\n" << shown.out;
    }
}

}  // namespace

namespace {

// vobject reads the cards that phones write; every value it finds there is
// either in a field of what the import would add or named in its report.
TEST_F(ConvertPrograms, EveryValueVobjectReadsIsPlacedOrNamed) {
    const struct {
        const char* name;
        const std::string& card;
    } cards[] = {{"apple.vcf", testing_support::AppleCard},
                 {"v4.vcf", testing_support::Version4Card}};
    for (const auto& c : cards) {
        SCOPED_TRACE(c.name);
        files.Write(c.name, c.card);
        const std::string path = (files / c.name).string();
        // Breaks N, ADR and list values into their parts, because the import spreads these over
        // several fields. Empty parts are skipped, a leading "tel:" is cut off, and VERSION and
        // X-ABLABEL are left out.
        const std::vector<std::string> values = PythonValues(
            "import vobject\n"
            "card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
            "for p in card.getChildren():\n"
            "    if p.name in ('VERSION', 'X-ABLABEL'): continue\n"
            "    v = p.value\n"
            "    parts = [v.family, v.given, v.suffix] if p.name == 'N' else \\\n"
            "        [v.street, v.city, v.code, v.country] if p.name == 'ADR' else \\\n"
            "        v if isinstance(v, list) else [v]\n"
            "    for part in parts:\n"
            "        if part: out(part[4:] if part.startswith('tel:') else part)\n",
            path);
        // Guards the loop below, which would pass without checking anything if vobject had found
        // no values.
        ASSERT_GE(values.size(), 10u);
        TempDir to;
        std::filesystem::create_directories(to / "DB");
        auto dry = Convert({"import", "-n", "--db", to.Path().string(), path});
        ASSERT_EQ(dry.status, 0) << dry.err;
        for (const std::string& hex : values) {
            std::string value;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                // Two digits make one byte, so the value is its UTF-8 text again: "c3" and "ab"
                // together become ë.
                value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            // A date in a field shows as the database holds it.
            exchange::CalendarDate d;
            if (exchange::ParseDate(value, d)) {
                char shown[16];
                std::snprintf(shown, sizeof shown, "| %02d/%02d/", d.day, d.month);
                std::string column = shown;
                // Adding 100 and dropping the first digit keeps a leading zero: 2005 gives 5, then
                // 105, then "05". A date without a year ends right after the second slash.
                column += d.year ? std::to_string(d.year % 100 + 100).substr(1) + " |" : " |";
                // A date that is not in a column falls through to the text search below, so it may
                // also be named in the report as the card wrote it.
                if (dry.out.find(column) != std::string::npos) continue;
            }
            EXPECT_NE(dry.out.find(value), std::string::npos) << value << "\n" << dry.out;
        }
    }
}

}  // namespace

namespace {

// velt-convert query as mutt's query_command runs it: a first line of text,
// then address<TAB>name<TAB>other for each kept e-mail address of every
// record whose name or address holds the text, any case, and status 1 with
// nothing found; it writes nothing. A name that the import had to change is
// the card's own, found and listed as it came.
TEST(ConvertQuery, AnswersInTheMailProgramsFormat) {
    TempDir db;
    velt::AddressRecord a = testing_support::Named("Smith, John");
    a.Telephone = "01227 1";
    // The escaped comma in the second address must come out as a plain one. The kept TEL shows
    // that the third column is the record's own telephone and not a kept number.
    a.Side.Assign("u1",
                  "EMAIL;TYPE=HOME:john@example.org\nitem2.EMAIL:js\\,work@example.com\n"
                  "TEL:+44 2\n");
    velt::AddressRecord b = testing_support::Named("Ann Lee");
    b.Side.Assign("u2", "EMAIL:ann.smithers@example.org\n");
    velt::AddressRecord c = testing_support::Named("Smithy Without Mail");
    // The question marks are letters code page 437 lacks, and byte 0xA0 is its á. Only the kept FN
    // still spells the name in full, so the search for "dvořák" can succeed through it alone.
    velt::AddressRecord d = testing_support::Named("Dvo?\xA0k, Zden?k");  // code page 437
    d.Side.Assign("u4", "FN:Dvořák\\, Zdeněk\nEMAIL:zd@example.cz\n");
    WriteDatabaseOf(db.Path(), {a, b, c, d});
    const std::string before = db.Read("DB/VELT.DTA") + db.Read("DB/VELT.VSD");
    // "smith" finds the first record by name and Ann Lee by her address ann.smithers. Smithy
    // Without Mail matches too but has no address to list, so "smithy" on its own gives no line
    // and status 1.
    const struct {
        const char* text;
        int status;
        std::vector<std::string> lines;  // after the first
    } cases[] = {
        {"smith",
         0,
         {"john@example.org\tSmith, John\t01227 1", "js,work@example.com\tSmith, John\t01227 1",
          "ann.smithers@example.org\tAnn Lee\t"}},
        {"ANN", 0, {"ann.smithers@example.org\tAnn Lee\t"}},
        // A record found by one address lists all of its addresses.
        {"@example.com",
         0,
         {"john@example.org\tSmith, John\t01227 1", "js,work@example.com\tSmith, John\t01227 1"}},
        {"dvořák", 0, {"zd@example.cz\tDvořák, Zdeněk\t"}},
        {"smithy", 1, {}},
        {"nobody", 1, {}},
    };
    for (const auto& q : cases) {
        SCOPED_TRACE(q.text);
        const auto run = Convert({"query", "--db", db.Path().string(), q.text});
        EXPECT_EQ(run.status, q.status) << run.err;
        std::vector<std::string> lines = LinesOf(run.out);
        ASSERT_FALSE(lines.empty());
        // The first line must not contain a tab, or it could be taken for an entry. It is then
        // removed so that the rest can be compared with the expected lines.
        EXPECT_EQ(lines[0].find('\t'), std::string::npos) << lines[0];
        lines.erase(lines.begin());
        EXPECT_EQ(lines, q.lines);
    }
    EXPECT_EQ(db.Read("DB/VELT.DTA") + db.Read("DB/VELT.VSD"), before);
    // A query without a text is a wrong call and gets status 2, distinct from the 1 for nothing
    // found.
    EXPECT_EQ(Convert({"query", "--db", db.Path().string()}).status, 2);
}

}  // namespace
