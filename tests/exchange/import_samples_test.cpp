// The files that phones and mail programs write, read as the import reads
// them: which of several values each field takes, and every value that no
// field holds named in the report of its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/csv.h"
#include "exchange/formats.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"
#include "model/side_file.h"
#include "support/sample_cards.h"

namespace {

using exchange::Contact;
using exchange::Format;

// The empty list of column names means a CSV sample must bring its own header row.
std::vector<Contact> Read(Format format, const std::string& text) {
    return exchange::ReadContacts(format, text, {});
}

// The fields, in the order of the Contact, joined by "|".
std::string FieldsOf(const Contact& c) {
    std::string out;
    // Pointers spare copying the strings. Every field is followed by a bar, the last one included,
    // so an empty field shows as two bars together and the expected strings end in "|". The
    // reference code and the line number are left out.
    for (const std::string* s : {&c.name, &c.street, &c.district, &c.city, &c.county, &c.postCode,
                                 &c.telephone, &c.birthday, &c.anniversary, &c.information}) {
        out += *s + "|";
    }
    return out;
}

// What the report names, "what=value", in order.
std::vector<std::string> NamedOf(const Contact& c) {
    std::vector<std::string> named;
    for (const exchange::Unplaced& u : c.unplaced) {
        // Silent entries are handed on with the contact but are not meant for the report, so they
        // are skipped here.
        if (!u.silent) named.push_back(u.what + "=" + u.value);
    }
    return named;
}

// One contact of one sample file with what is expected of it. The text is held by reference, so
// the string it names must outlive the table. The index picks the contact, which lets several
// samples share a file, as the three Thunderbird ones do.
struct Sample {
    const char* what;
    Format format;
    const std::string& text;
    std::size_t index;
    const char* fields;
    std::vector<std::string> named;
};

const std::vector<Sample>& Samples() {
    using namespace testing_support;
    // Built at the first call and then shared by the tests that loop over it. The order within
    // each list of named values matters, since the lists are compared whole.
    static const std::vector<Sample> samples = {
        {"Apple 3.0",
         Format::VCard,
         AppleCard,
         0,
         "Åke Öberg, Jr.|Lillgatan 4||Stockholm||111 22|+46 70 555 0199|1961-05-14|1988-06-18||",
         {"PRODID=-//Apple Inc.//iPhone OS 17.1//EN", "ORG=Fjällräven AB, Sales",
          "TITLE=Area manager", "EMAIL (internet,home,pref)=ake@example.se",
          "EMAIL (internet,work)=ake.oberg@fjallraven.example", "TEL (work,fax)=+46 8 555 0100",
          "TEL (home,voice)=+46 8 555 0142", "ADR (work)=Storgatan 1, Örnsköldsvik, 891 33, Sweden",
          "country of ADR=Sweden", "URL (pref)=https://example.se/ake",
          "X-ABDATE (moved in)=2010-03-01"}},
        {"Outlook 2.1",
         Format::VCard,
         OutlookCard,
         0,
         "Jürgen Müller|Hauptstraße 5||Berlin||10115|+49 30 7654321|||Preis 5 € pro Stück, and "
         "more|",
         {"ORG=Bäckerei Müller", "TEL (work,voice)=+49 30 1234567", "TEL (home,fax)=+49 30 7654320",
          "country of ADR=Deutschland", "EMAIL (pref,internet)=juergen@example.de",
          "REV=20240101T120000Z"}},
        {"4.0",
         Format::VCard,
         Version4Card,
         0,
         "Zdeněk Dvořák||||||+420-777-555-019|--0412|19900811||",
         {"TEL (work,fax)=tel:+420-2-5555-0100", "TEL (home)=tel:+420-2-5555-0142",
          "EMAIL (work)=zdenek@example.cz", "UID=urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"}},
        {"Thunderbird, a mobile number only",
         Format::Csv,
         ThunderbirdCsv,
         0,
         "Ann Lee||||||07700 900123|1985-03-07|||",
         {"Primary Email=ann@example.org"}},
        {"Thunderbird, work only",
         Format::Csv,
         ThunderbirdCsv,
         1,
         "Bob Hart|2 Park Row||Leeds||LS1 5AB|0113 496 0000||||",
         {"Work Country=UK", "Organization=Hart & Co"}},
        {"Thunderbird, a fax beside the home telephone",
         Format::Csv,
         ThunderbirdCsv,
         2,
         "Cy Moss|5 Low Lane||York||YO1 7HH|01632 960111|||hi|",
         {"Fax Number=01632 960999"}},
        {"Outlook",
         Format::Csv,
         OutlookCsv,
         0,
         "Dora Klein|Ring 3||Bonn||53111|0170 5550123|1985-04-12|||",
         {"Business Country/Region=Deutschland", "Business Fax=0228 5550100",
          "E-mail Address=dora@example.de"}},
        {"Google, an organisation",
         Format::Csv,
         GoogleCsv,
         0,
         "Acme Ltd||||||0113 496 0000||||",
         {"Phone 1 - Value=0113 496 0001"}},
        {"Google, a person",
         Format::Csv,
         GoogleCsv,
         1,
         "Eve Stone|9 Hill Rd||Leeds||LS6 2AA|07700 900456|1975-01-30|2001-09-15||",
         {"E-mail 1 - Value=eve@example.com", "Phone 1 - Value=0113 496 0500",
          "Address 1 - Country=UK"}},
    };
    return samples;
}

TEST(ImportSamples, EachFieldTakesThePreferredValue) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        const std::vector<Contact> read = Read(s.format, s.text);
        // Stops the test before the index below could run past the end of a file that gave too few
        // contacts.
        ASSERT_GT(read.size(), s.index);
        EXPECT_EQ(FieldsOf(read[s.index]), s.fields);
    }
}

TEST(ImportSamples, EveryValueNoFieldHoldsIsNamedInTheReportOfItsRecord) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        const std::vector<Contact> read = Read(s.format, s.text);
        ASSERT_GT(read.size(), s.index);
        const Contact& c = read[s.index];
        // Comparing whole lists catches a value that is missing, reported twice or out of order,
        // and also one reported although a field holds it.
        EXPECT_EQ(NamedOf(c), s.named);
        // Each is a line of the record's report, as the user reads it: a
        // card's own line in UTF-8 kept beside the record, any other value
        // (a column, a line in another charset) not kept.
        const std::vector<std::string> changes = exchange::RecordOfContact(c).changes;
        for (const exchange::Unplaced& u : c.unplaced) {
            if (u.silent) continue;
            // The note's wording depends on whether the line is kept, so this works out the same
            // condition that the record is expected to follow: there is a line, and it passes as a
            // card line.
            const bool kept = !u.line.empty() && velt::IsCardLine(u.line);
            const std::string note = exchange::UnplacedNote(u, kept);
            // Searched for rather than compared by position, so other lines may stand among the
            // changes.
            EXPECT_NE(std::find(changes.begin(), changes.end(), note), changes.end()) << u.what;
        }
    }
}

TEST(ImportSamples, ACardsUnplacedPropertiesKeepTheirOwnLines) {
    const Contact apple = Read(Format::VCard, testing_support::AppleCard).at(0);
    std::vector<std::string> lines;
    // Takes silent entries too, and adds a line for each entry even when it is empty, so an index
    // into lines is also an index into unplaced.
    for (const exchange::Unplaced& u : apple.unplaced) lines.push_back(u.line);
    // The N beside the FN that named the contact is handed on, said by the name.
    const auto n = std::find(lines.begin(), lines.end(), "N:Öberg;Åke;;;Jr.");
    // Must stop the test here, as the next check uses n to index unplaced.
    ASSERT_NE(n, lines.end());
    EXPECT_TRUE(apple.unplaced[static_cast<std::size_t>(n - lines.begin())].silent);
    // The date labelled "Moved in" has no field to go to, so its label line has to survive with
    // it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "item4.X-ABLabel:Moved in"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "item2.ADR;type=WORK:;;Storgatan 1;Örnsköldsvik;;891 33;Sweden"),
              lines.end());
    // The label of the anniversary went with it into the field.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "item3.X-ABLabel:_$!<Anniversary>!$_"),
              lines.end());
    // Picked by position: a change to which properties before it are placed, or to their order,
    // shifts this index.
    EXPECT_EQ(apple.unplaced[3].number, 7);
}

// Of several telephones or addresses of a card, the one the field takes.
TEST(ImportChoice, TheTelephoneIsAVoiceNumberAndTheAddressThePreferred) {
    // A fax or pager number loses to any other and is taken when nothing else is there. Among
    // plain voice numbers a mobile beats home and home beats work, but a stated preference beats
    // the type: CELL:1 with WORK,PREF:2 gives 2. With numbered preferences the lower wins, so
    // PREF=1 beats PREF=2. Apple's labels count as types. For addresses home beats work,
    // preference beats both, and work beats one with no type.
    const struct {
        std::vector<std::string> properties;
        const char* telephone;
        const char* street;
    } cases[] = {
        {{"TEL;TYPE=WORK,FAX:1", "TEL;TYPE=CELL:2"}, "2", ""},
        {{"TEL;TYPE=FAX:1"}, "1", ""},
        {{"TEL;PAGER:1", "TEL:2"}, "2", ""},
        {{"TEL;TYPE=WORK:1", "TEL;TYPE=HOME:2", "TEL;TYPE=CELL:3"}, "3", ""},
        {{"TEL;TYPE=HOME:1", "TEL;TYPE=WORK:2"}, "1", ""},
        {{"TEL;TYPE=CELL:1", "TEL;TYPE=WORK,PREF:2"}, "2", ""},
        {{"TEL;PREF=2;TYPE=cell:1", "TEL;PREF=1;TYPE=work:2"}, "2", ""},
        {{"item1.TEL:1", "item1.X-ABLabel:_$!<HomeFAX>!$_", "item2.TEL:2",
          "item2.X-ABLabel:_$!<Mobile>!$_", "item3.TEL;type=HOME:3"},
         "2",
         ""},
        {{"ADR;TYPE=WORK:;;w;;;;", "ADR;TYPE=HOME:;;h;;;;"}, "", "h"},
        {{"ADR;TYPE=HOME:;;h;;;;", "ADR;TYPE=WORK;TYPE=PREF:;;w;;;;"}, "", "w"},
        {{"ADR:;;x;;;;", "ADR;TYPE=WORK:;;w;;;;"}, "", "w"},
    };
    for (const auto& c : cases) {
        // The FN is there so that each card has a name; the cases differ just in the lines added
        // after it.
        std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n";
        for (const std::string& p : c.properties) card += p + "\r\n";
        card += "END:VCARD\r\n";
        SCOPED_TRACE(card);
        const Contact read = exchange::ReadVCards(card).at(0);
        EXPECT_EQ(read.telephone, c.telephone);
        EXPECT_EQ(read.street, c.street);
    }
}

// An N with nothing but separators counts as no name, like an empty FN. The parts of an ORG are
// joined with a comma, so "Acme;Sales" becomes "Acme, Sales". In a CSV file the company comes
// before File As, which is used when the company is empty too.
TEST(ImportChoice, AContactWithoutANameTakesItsOrganisationOrFileAs) {
    const struct {
        Format format;
        const char* text;
        const char* name;
    } cases[] = {
        {Format::VCard, "BEGIN:VCARD\nVERSION:3.0\nFN:\nORG:Acme;Sales\nEND:VCARD\n",
         "Acme, Sales"},
        {Format::VCard, "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nORG:Acme\nEND:VCARD\n", "Acme"},
        {Format::Csv, "First Name,Company,File As\n,,\"Lee, Ann\"\n", "Lee, Ann"},
        {Format::Csv, "Name,Company,File As\n,Acme,Acme Ltd\n", "Acme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Contact read = Read(c.format, c.text).at(0);
        EXPECT_EQ(read.name, c.name);
        // One leftover is allowed because in the last case Acme becomes the name and Acme Ltd has
        // no field left to take it.
        EXPECT_TRUE(NamedOf(read).size() <= 1u);
    }
}

// Each value in the character set its card names, decoded once, after its
// folds and soft breaks are joined.
TEST(VCardEncodings, ValuesAreDecodedOnceByTheirOwnCharset) {
    // The first case splits the two bytes of "ě" across a fold, so neither line is valid UTF-8
    // alone and decoding has to wait for the join. In the third the CHARSET is wrong: the bytes C3
    // BC are already UTF-8 for "ü", and decoding them as Windows-1252 would give two characters.
    // In the last, the space after the soft break belongs to the text, which is why "a bü" keeps
    // it.
    const struct {
        const char* what;
        std::string card;
        const char* name;
    } cases[] = {
        {"a fold inside a character",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zden\xC4\r\n \x9Bk\r\nEND:VCARD\r\n", "Zdeněk"},
        {"8-bit Windows-1252 with its own upper half",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=Windows-1252:\x80 "
         "\x93J\xFCrgen\x94\r\nEND:VCARD\r\n",
         "€ “Jürgen”"},
        {"put through iconv, its CHARSET kept",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=Windows-1252:J\xC3\xBCrgen M\xC3\xBCller\r\n"
         "END:VCARD\r\n",
         "Jürgen Müller"},
        {"quoted-printable UTF-8 folded after a soft break",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a=\r\n "
         "b=C3=\r\n=BC\r\n"
         "END:VCARD\r\n",
         "a bü"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exchange::ReadVCards(c.card).at(0).name, c.name);
    }
    // A line that names no charset must still be UTF-8, checked once joined.
    try {
        exchange::ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\r\n \xE9\r\nEND:VCARD\r\n");
        ADD_FAILURE() << "a Latin-1 value without its CHARSET was taken";
    } catch (const exchange::InputError& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_NE(e.message.find("0xE9 is not UTF-8"), std::string::npos) << e.message;
    }
}

// The separator is chosen from the header alone and then holds for every row, so a comma in a row
// of a semicolon or tab file is plain text. Separators inside quotes do not count in the header
// either: "Name;x",City is split at its comma.
TEST(CsvDelimiters, TheHeaderSaysWhichSeparatesTheFields) {
    const struct {
        const char* text;
        const char* city;
    } cases[] = {
        {"Name,City\n\"Lee; Ann\",Leeds\n", "Leeds"},
        {"Name;City;Notes\n\"Lee, Ann\";Leeds;a,b\n", "Leeds"},
        {"Name\tCity\nLee, Ann\tLeeds\n", "Leeds"},
        {"\"Name;x\",City\nLee,Leeds\n", "Leeds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // City is the second column in each case, so a wrong separator would leave it without its
        // own value.
        const Contact read = exchange::ReadCsv(c.text, {}).at(0);
        EXPECT_EQ(read.city, c.city);
    }
}

}  // namespace

namespace {

// The choice among columns for the same field is made anew for each row, not once for the file.
// Ann's row has no Notes and falls back to Comments, while Bob's has both and takes Notes.
TEST(CsvColumns, EachFieldTakesTheFirstNonEmptyOfItsColumnsRowByRow) {
    const std::vector<Contact> read =
        exchange::ReadCsv("Name,Display Name,Notes,Comments\nAnn,,,c1\n,Bob,n2,c2\n", {});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "Ann");
    EXPECT_EQ(read[0].information, "c1");
    // Nothing is left over here: c1 went into the field, and empty columns are not reported.
    EXPECT_TRUE(NamedOf(read[0]).empty());
    EXPECT_EQ(read[1].name, "Bob");
    EXPECT_EQ(read[1].information, "n2");
    // Comments lost to Notes in this row, so its value is reported under its column name instead
    // of vanishing.
    EXPECT_EQ(NamedOf(read[1]), std::vector<std::string>{"Comments=c2"});
}

}  // namespace
