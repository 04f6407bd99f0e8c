// velt-convert's files read by programs that nobody here wrote, and theirs
// read by velt-convert: abook, Python's vobject, csv and icalendar modules,
// all from Debian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "exchange/contact.h"
#include "exchange/csv.h"
#include "support/convert_fixture.h"
#include "support/headless_program.h"
#include "support/sample_cards.h"

namespace {

using testing_support::Convert;
using testing_support::FullRecords;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteDatabaseOf;

const std::string Python = "/usr/bin/python3";

std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a Python script on a file; each line it prints is one value, as the
// hexadecimal of its UTF-8 bytes, so that nothing is lost on the way.
std::vector<std::string> PythonValues(const std::string& script, const std::string& file) {
    auto run = RunProcess({Python, "-c",
                           "import sys\n"
                           "def out(v): print(str(v).encode('utf-8').hex())\n" +
                               script,
                           file});
    EXPECT_EQ(run.status, 0) << run.err;
    return LinesOf(run.out);
}

// The record's fields in the data file of a start directory, slot by slot.
std::vector<velt::AddressRecord> RecordsIn(const TempDir& dir) {
    std::string data = dir.Read("DB/VELT.DTA");
    std::vector<velt::AddressRecord> out;
    // Lines of 350 bytes, then the end line of 351.
    for (std::size_t at = 0; at + 351 < data.size(); at += 350) {
        out.push_back(velt::ReadDataLine(std::string_view(data).substr(at, 349)));
    }
    return out;
}

std::string Field(std::string_view column) {
    std::size_t end = column.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(column.substr(0, end + 1));
}

class ConvertPrograms : public ::testing::Test {
  protected:
    void SetUp() override { WriteDatabaseOf(db.Path(), FullRecords()); }
    std::string Export(const std::string& format, const std::string& name) {
        std::string path = (files / name).string();
        auto out = Convert({"export", "--db", db.Path().string(), "-f", format, "-o", path});
        EXPECT_EQ(out.status, 0) << out.err;
        return path;
    }
    TempDir db, files;
};

TEST_F(ConvertPrograms, VobjectReadsEveryFieldOfOurVCards) {
    for (const char* version : {"3.0", "4.0"}) {
        std::string path = (files / "out.vcf").string();
        ASSERT_EQ(Convert({"export", "--db", db.Path().string(), "-f", "vcard", "--vcard-version",
                           version, "-o", path})
                      .status,
                  0);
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
                if (std::string(version) == "3.0" || iso.empty()) {
                    return iso.size() == 7 ? "--" + iso.substr(2, 2) + iso.substr(5) : iso;
                }
                exchange::CalendarDate d;
                exchange::ParseDate(iso, d);
                return exchange::FormatDate(d, false);
            };
            for (const std::string& v :
                 {c.name, c.street, c.district, c.city, c.county, c.postCode, c.telephone,
                  date(c.birthday), date(c.anniversary), c.refCode, c.information}) {
                expected.push_back(Hex(v));
            }
        }
        EXPECT_EQ(got, expected) << version;
        // The accented name as the user typed it.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], Hex("Zoë Ångström-Müller, \"Dr.\" ½eeeeeeeeeeee"));
    }
}

TEST_F(ConvertPrograms, AbookReadsOurVCards) {
    // abook neither unfolds nor unescapes, so its fields here need neither.
    TempDir plain;
    velt::AddressRecord r;
    r.Name = "Zo\x89 Smith";
    r.Address = "22 Harbour St";
    r.District = "Upper Hadlow";
    r.City = "Exeter";
    r.County = "Devon";
    r.PostCode = "EX1 2AB";
    r.Telephone = "01392 123456";
    r.Birthdate = ui::DateToNumber("25/12/90");
    r.Information = "Prefers letters";
    WriteDatabaseOf(plain.Path(), {r});
    std::string path = (files / "plain.vcf").string();
    ASSERT_EQ(Convert({"export", "--db", plain.Path().string(), "-f", "vcard", "-o", path}).status,
              0);
    auto abook = RunProcess({"abook", "--convert", "--informat", "vcard", "--infile", path,
                             "--outformat", "abook", "--outfile", "-"});
    ASSERT_EQ(abook.status, 0) << abook.err;
    for (const char* line : {"name=Zoë Smith", "address=22 Harbour St", "address2=Upper Hadlow",
                             "city=Exeter", "state=Devon", "zip=EX1 2AB", "phone=01392 123456",
                             "notes=Prefers letters", "anniversary=1990-12-25"}) {
        EXPECT_NE(abook.out.find(std::string("\n") + line + "\n"), std::string::npos)
            << line << "\n"
            << abook.out;
    }
}

TEST_F(ConvertPrograms, AbooksVCardAndCsvComeIn) {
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
        EXPECT_EQ(Field(records[1].Name),
                  "Ren\x82"
                  "e Dupont");
        if (std::string(format) == "vcard") {
            EXPECT_EQ(Field(a.Address), "1 Mill Lane");
            EXPECT_EQ(Field(a.District), "Little Fenby");
            EXPECT_EQ(Field(a.City), "Lincoln");
            EXPECT_EQ(Field(a.County), "Lincolnshire");
            EXPECT_EQ(Field(a.PostCode), "LN1 1AA");
            EXPECT_EQ(a.Birthdate, ui::DateToNumber("07/03/85"));
            EXPECT_EQ(records[1].Birthdate, ui::DateToNumber("25/12/"));
        } else {
            EXPECT_NE(in.err.find("\"Ann Lee\": email \"ann@example.org\": no field"),
                      std::string::npos)
                << in.err;
        }
    }
}

TEST_F(ConvertPrograms, PythonsCsvModuleReadsEveryField) {
    std::string path = Export("csv", "out.csv");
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
    multi.name = "A \"B\", C";
    multi.information = "line one\nline two\r\nline three";
    files.Write("multi.csv", exchange::WriteCsv({multi}));
    std::vector<std::string> got = PythonValues(script, (files / "multi.csv").string());
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got[13], Hex(multi.name));
    EXPECT_EQ(got[23], Hex(multi.information));
}

TEST_F(ConvertPrograms, IcalendarFindsOneYearlyEventPerDate) {
    std::string path = Export("ics", "out.ics");
    std::vector<std::string> got = PythonValues(
        "from icalendar import Calendar\n"
        "cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "for e in cal.walk('VEVENT'):\n"
        "    out(e.get('summary')); out(e.decoded('dtstart').isoformat())\n"
        "    out(e.get('rrule').to_ical().decode()); out(e.get('uid'))\n",
        path);
    const std::string a = "Zoë Ångström-Müller, \"Dr.\" ½eeeeeeeeeeee";
    std::vector<std::string> expected = {
        "Birthday: " + a,        "1990-12-25", "Wedding anniversary: " + a,        "2001-01-01",
        "Birthday: Björn Äberg", "2000-02-29", "Wedding anniversary: Björn Äberg", "2000-12-31",
        "Birthday: Smith, John", "1996-02-29", "Wedding anniversary: Smith, John", "2077-12-31"};
    ASSERT_EQ(got.size(), expected.size() * 2);
    std::vector<std::string> uids;
    for (std::size_t e = 0; e < expected.size() / 2; ++e) {
        EXPECT_EQ(got[4 * e], Hex(expected[2 * e]));
        EXPECT_EQ(got[4 * e + 1], Hex(expected[2 * e + 1]));
        EXPECT_EQ(got[4 * e + 2], Hex("FREQ=YEARLY"));
        uids.push_back(got[4 * e + 3]);
    }
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end());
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
        ASSERT_GE(values.size(), 10u);
        TempDir to;
        std::filesystem::create_directories(to / "DB");
        auto dry = Convert({"import", "-n", "--db", to.Path().string(), path});
        ASSERT_EQ(dry.status, 0) << dry.err;
        for (const std::string& hex : values) {
            std::string value;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            // A date in a field shows as the database holds it.
            exchange::CalendarDate d;
            if (exchange::ParseDate(value, d)) {
                char shown[16];
                std::snprintf(shown, sizeof shown, "| %02d/%02d/", d.day, d.month);
                std::string column = shown;
                column += d.year ? std::to_string(d.year % 100 + 100).substr(1) + " |" : " |";
                if (dry.out.find(column) != std::string::npos) continue;
            }
            EXPECT_NE(dry.out.find(value), std::string::npos) << value << "\n" << dry.out;
        }
    }
}

}  // namespace
