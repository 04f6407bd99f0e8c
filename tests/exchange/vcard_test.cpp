#include "exchange/vcard.h"

#include <gtest/gtest.h>

#include "exchange/input_text.h"

namespace {

using exchange::Contact;
using exchange::InputError;
using exchange::ReadVCards;
namespace vcard = exchange::vcard;

TEST(VCardFolding, FoldsAt75BytesAndUnfoldsBack) {
    // RFC 6350, 3.2: a continuation begins with one blank, which unfolding
    // removes together with the line break before it.
    auto lines =
        vcard::Unfold("NOTE:This is a long description\r\n  that exists on a long line.\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "NOTE:This is a long description that exists on a long line.");
    EXPECT_EQ(lines[0].first, 1);

    // RFC 5545, 3.1: a continuation may equally begin with a tab, and a
    // lone LF or CR ends a line as CR LF does.
    lines = vcard::Unfold("DESCRIPTION:This is a lo\n\tng description\r  that exists.\nX:1\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "DESCRIPTION:This is a long description that exists.");
    EXPECT_EQ(lines[1].first, 4);

    const std::string longLine = "NOTE:" + std::string(200, 'x');
    std::string folded = vcard::Fold(longLine);
    std::size_t start = 0;
    // Steps through the physical lines. Each must end in CR LF, the last one too, and the limit of
    // 75 bytes leaves out that line end.
    while (start < folded.size()) {
        std::size_t end = folded.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        start = end + 2;
    }
    ASSERT_EQ(vcard::Unfold(folded).size(), 1u);
    EXPECT_EQ(vcard::Unfold(folded)[0].second, longLine);

    // A two-byte character never splits across the fold.
    const std::string accented = "FN:" + std::string(71, 'a') + "\xC3\xA9\xC3\xA9";
    folded = vcard::Fold(accented);
    // The text before the first accented letter is 3 + 71 = 74 bytes. Its two bytes would make 76,
    // so the fold comes one byte early; with CR LF the first line is 76 bytes long.
    EXPECT_EQ(folded.substr(0, 76), "FN:" + std::string(71, 'a') + "\r\n");
    EXPECT_EQ(vcard::Unfold(folded)[0].second, accented);
}

TEST(VCardEscaping, TextAndStructuredValues) {
    struct Case {
        std::string raw, escaped;
    } cases[] = {
        // RFC 2426, 4: the fax-number note.
        {"This fax number is operational 0800 to 1715\nEST, Mon-Fri.",
         "This fax number is operational 0800 to 1715\\nEST\\, Mon-Fri."},
        {"a;b", "a\\;b"},
        {"C:\\DOS", "C:\\\\DOS"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vcard::Escape(c.raw), c.escaped) << c.raw;
        EXPECT_EQ(vcard::Unescape(c.escaped), c.raw) << c.escaped;
    }
    EXPECT_EQ(vcard::Unescape("line\\Nbreak"), "line\nbreak");
    EXPECT_EQ(vcard::Unescape("a lone one at the end\\"), "a lone one at the end\\");
    // RFC 6350, 6.3.1: the ADR example, and an escaped semicolon inside one.
    EXPECT_EQ(vcard::SplitComponents(";;123 Main Street;Any Town;CA;91921-1234;U.S.A."),
              (std::vector<std::string>{"", "", "123 Main Street", "Any Town", "CA", "91921-1234",
                                        "U.S.A."}));
    EXPECT_EQ(vcard::SplitComponents("a\\;b;c\\,d"), (std::vector<std::string>{"a;b", "c,d"}));
}

TEST(VCardReader, TakesEachFieldFromItsProperty) {
    const char* card =
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "item1.FN:Dr. Zoë Smith\r\n"
        "N:Smith;Zoë;;Dr.;\r\n"
        "ADR;TYPE=WORK:;;1 Work Road;Worktown;;;\r\n"
        "ADR;TYPE=HOME,PREF:PO Box 7;Upper Hadlow;Flat 3\\, 22 Harbour St;Exeter;Devon;EX1 2AB;"
        "UK\r\n"
        "TEL;TYPE=CELL:07700 900000\r\n"
        "TEL;TYPE=\"home,voice\";PREF=1:01392 123456\r\n"
        "BDAY:--1225\r\n"
        "X-ANNIVERSARY:1990-06-02\r\n"
        "X-VELTARO-REFCODE:42\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:MIICajCCAdOgAwIBAgICBEUwDQYJKoZIhvcN\r\n"
        "NOTE:First\\, second\\nthird\r\n"
        "END:VCARD\r\n";
    std::vector<Contact> cards = ReadVCards(card);
    ASSERT_EQ(cards.size(), 1u);
    const Contact& c = cards[0];
    // The group prefix item1 is dropped, and FN gives the name although N is present too.
    EXPECT_EQ(c.name, "Dr. Zoë Smith");
    // The post office box and the street share one field, joined by a comma and a blank. The
    // HOME,PREF address wins over the WORK address that stands before it.
    EXPECT_EQ(c.street, "PO Box 7, Flat 3, 22 Harbour St");
    EXPECT_EQ(c.district, "Upper Hadlow");
    EXPECT_EQ(c.city, "Exeter");
    EXPECT_EQ(c.county, "Devon");
    EXPECT_EQ(c.postCode, "EX1 2AB");
    // The preferred home number wins over the mobile number listed first; its TYPE parameter is a
    // quoted list.
    EXPECT_EQ(c.telephone, "01392 123456");
    // Dates are kept as the card spells them: no hyphen is added between month and day.
    EXPECT_EQ(c.birthday, "--1225");
    EXPECT_EQ(c.anniversary, "1990-06-02");
    EXPECT_EQ(c.refCode, "42");
    EXPECT_EQ(c.information, "First, second\nthird");
    EXPECT_EQ(c.line, 1);
}

TEST(VCardReader, ReadsTheOtherVersionsAndAbooksCards) {
    // 4.0 with ANNIVERSARY and a tel: URI; 2.1 with quoted-printable and a
    // soft line break; abook's cards, which carry no VERSION; N without FN.
    std::vector<Contact> cards = ReadVCards(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Ann\nTEL;VALUE=uri:tel:+44-1392-1\nANNIVERSARY:19960415\n"
        "END:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\n"
        "=C3=B6rg\nTEL;HOME;VOICE:123\nEND:VCARD\n"
        "BEGIN:VCARD\nFN:Bob\nN:B;Bob\nBDAY:1990-12-25\nEND:VCARD\n");
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].telephone, "+44-1392-1");
    EXPECT_EQ(cards[0].anniversary, "19960415");
    // The = at the line end is a soft break, so J and the encoded letter after it join up. C3 BC
    // and C3 B6 decode to the two umlauts, and the given name goes before the family name.
    EXPECT_EQ(cards[1].name, "Jörg Müller");
    EXPECT_EQ(cards[1].telephone, "123");
    EXPECT_EQ(cards[1].line, 7);
    EXPECT_EQ(cards[2].name, "Bob");
    EXPECT_EQ(cards[2].birthday, "1990-12-25");
}

// What one card's properties were read as never reaches the next card's:
// a country beside the address, a photo's bytes, a field taken.
TEST(VCardReader, EachCardStartsAfresh) {
    // Bob's X-BIG goes on past the line limit of 64 bytes and is passed over.
    const std::string text =
        "BEGIN:VCARD\nFN:Ann\nADR:;;1 Road;Town;;;France\nPHOTO;ENCODING=b:TWFu\nTEL:1\n"
        "NOTE:Tall\nEND:VCARD\n"
        "BEGIN:VCARD\nFN:Bob\nX-BIG:" +
        std::string(50, 'a') + "\n " + std::string(50, 'b') +
        "\nADR:;;2 Road;Town;;;\nX-PET:Rex\nEND:VCARD\n";
    // Whether the sink takes each card away or only looks at it, as the
    // import does, while the reader reads the next into the same object.
    for (const bool move : {true, false}) {
        std::vector<Contact> cards;
        exchange::InputLines lines(text, {.lineBytes = 64});
        exchange::ReadVCards(lines, [&](Contact&& c) {
            if (move) {
                cards.push_back(std::move(c));
            } else {
                cards.push_back(c);
            }
        });
        ASSERT_EQ(cards.size(), 2u);
        ASSERT_EQ(cards[0].unplaced.size(), 2u);
        EXPECT_EQ(cards[0].unplaced[0].what, "country of ADR");
        EXPECT_EQ(cards[0].unplaced[1].what, "PHOTO");
        EXPECT_EQ(cards[0].unplaced[1].value, "");
        ASSERT_EQ(cards[1].unplaced.size(), 2u);
        EXPECT_EQ(cards[1].unplaced[0].what, "X-BIG");
        EXPECT_EQ(cards[1].unplaced[0].value, "");
        EXPECT_EQ(cards[1].unplaced[0].line, "");
        EXPECT_EQ(cards[1].unplaced[1].what, "X-PET");
        EXPECT_EQ(cards[1].unplaced[1].value, "Rex");
        EXPECT_EQ(cards[1].unplaced[1].line, "X-PET:Rex");
        EXPECT_EQ(cards[1].name, "Bob");
        EXPECT_EQ(cards[1].street, "2 Road");
        EXPECT_EQ(cards[1].telephone, "");
        EXPECT_EQ(cards[1].information, "");
        EXPECT_EQ(cards[1].line, 8);
    }
}

TEST(VCardReader, APreferenceAbove100IsTheFirst) {
    const std::vector<Contact> cards = ReadVCards(
        "BEGIN:VCARD\r\nFN:Ann\r\nTEL;PREF=2:222\r\nTEL;PREF=99999999999:111\r\n"
        "END:VCARD\r\n");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].telephone, "111");
}

TEST(VCardReader, ABinaryValueGivesNoField) {
    // Its bytes are not decoded and need not be text: the name comes from N.
    const std::vector<Contact> cards = ReadVCards(
        "BEGIN:VCARD\r\nFN;ENCODING=b:SGVsbG8=\r\nN:Lee;Ann;;;\r\n"
        "NOTE;ENCODING=BASE64:\xC5\r\nEND:VCARD\r\n");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].name, "Ann Lee");
    EXPECT_EQ(cards[0].information, "");
    ASSERT_EQ(cards[0].unplaced.size(), 3u);
    EXPECT_EQ(cards[0].unplaced[0].what, "FN");
    EXPECT_EQ(cards[0].unplaced[0].value, "");
    EXPECT_EQ(cards[0].unplaced[2].what, "NOTE");
}

TEST(VCardReader, StructuredValuesSplitAtTheSemicolonsNoBackslashEscapes) {
    struct Case {
        const char* line;
        const char* name;
        const char* street;
        const char* city;
        const char* country;  // the unplaced country of the address, or none
    } cases[] = {
        {"ADR:;Ext;1 Road\\\\;Town\\;Shire;;;UK", "", "1 Road\\", "Town;Shire", "UK"},
        // An escaped blank is no empty part, but a blank country is none.
        {"ADR:\\,;;\\ ;;;;\\ ", "", ",,  ", "", nullptr},
        // A lone backslash at the end ends the value without its last part.
        {"ADR:;;1 Road;Town\\", "", "1 Road", "", nullptr},
        {"N:Family;Given\\, Jr;;Dr.;", "Dr. Given, Jr Family", "", "", nullptr},
        {"ORG:Acme\\;Co;;Sales", "Acme;Co, Sales", "", "", nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<Contact> cards =
            ReadVCards(std::string("BEGIN:VCARD\r\n") + c.line + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(cards.size(), 1u) << c.line;
        EXPECT_EQ(cards[0].name, c.name) << c.line;
        EXPECT_EQ(cards[0].street, c.street) << c.line;
        EXPECT_EQ(cards[0].city, c.city) << c.line;
        const bool country =
            !cards[0].unplaced.empty() && cards[0].unplaced[0].what == "country of ADR";
        EXPECT_EQ(country ? cards[0].unplaced[0].value : "", c.country ? c.country : "") << c.line;
    }
}

TEST(VCardReader, BrokenFilesNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* says;
    } cases[] = {
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut", 1, "no END:VCARD"},
        {"BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nEND:VCARD\n", 3, "inside the vCard of line 1"},
        {"hello\n", 1, "no vCard property"},
        {"FN:A\n", 1, "outside a vCard"},
        {"BEGIN:VCARD\nVERSION:5.0\nEND:VCARD\n", 2, "version"},
        {"BEGIN:VCARD\nFN;X=\"open:A\nEND:VCARD\n", 2, "never closes"},
        {"BEGIN:VCARD\nFN;CHARSET=KOI8-R:A\nEND:VCARD\n", 2, "KOI8-R"},
        {"BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:=E9\nEND:VCARD\n", 2, "not UTF-8"},
        {"BEGIN:VCARD\nEND:VCALENDAR\n", 2, "no vCard"},
        // A Latin-1 byte wherever it stands in a line, its folds included.
        {"BEGIN:VC\xC9RD\nEND:VCARD\n", 1, "0xC9 is not UTF-8"},
        {"BEGIN:VCARD\nVERSION:3.0\xA0\nEND:VCARD\n", 2, "0xA0 is not UTF-8"},
        {"BEGIN:VCARD\nFN:Ren\xE9 Dupont-Lefebvre\nEND:VCARD\n", 2, "0xE9 is not UTF-8"},
        {"BEGIN:VCARD\nTEL;TYPE=H\xD4ME:1\nEND:VCARD\n", 2, "0xD4 is not UTF-8"},
        {"BEGIN:VCARD\nNOTE:first line of it\n and then Fran\xE7ois\nEND:VCARD\n", 2,
         "0xE7 is not UTF-8"},
        {"BEGIN:VCARD\nFN:A\nEND:VCARD\xFF\n", 3, "0xFF is not UTF-8"},
        {"\nBEGIN:VCARD\n" +
             [] {
                 std::string many;
                 for (int i = 0; i < 1001; ++i) many += "X:" + std::to_string(i) + "\n";
                 return many;
             }() +
             "END:VCARD\n",
         2, "more than 1000 properties"},
    };
    for (const Case& c : cases) {
        try {
            ReadVCards(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
}

TEST(VCardWriter, WritesBothVersions) {
    Contact c;
    c.name = "Zoë Smith";
    c.street = "Flat 3, 22 Harbour St";
    c.telephone = "01392 123456";
    c.birthday = "1990-12-25";
    c.anniversary = "--06-02";
    c.information = "a;b";
    std::string v3 = exchange::WriteVCards({c}, exchange::VCardVersion::V3);
    // Fields that are empty, such as the reference, write no line at all. N is made from the name
    // by putting its last word first, and a date without a year loses the hyphen between month and
    // day, while a full date keeps its hyphens in 3.0.
    EXPECT_EQ(v3,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë Smith\r\nN:Smith;Zoë;;;\r\n"
              "ADR;TYPE=HOME:;;Flat 3\\, 22 Harbour St;;;;\r\n"
              "TEL;TYPE=HOME,VOICE:01392 123456\r\nBDAY:1990-12-25\r\n"
              "X-ANNIVERSARY:--0602\r\nNOTE:a\\;b\r\nEND:VCARD\r\n");
    std::string v4 = exchange::WriteVCards({c}, exchange::VCardVersion::V4);
    EXPECT_NE(v4.find("VERSION:4.0\r\n"), std::string::npos);
    EXPECT_NE(v4.find("BDAY:19901225\r\n"), std::string::npos);
    EXPECT_NE(v4.find("ANNIVERSARY:--0602\r\n"), std::string::npos);
    // The search above would also match the tail of an X-ANNIVERSARY line, so that name must be
    // shown to be absent.
    EXPECT_EQ(v4.find("X-ANNIVERSARY"), std::string::npos);
    // The dates are left out of this comparison: --06-02 was written as --0602, and the reader
    // keeps the spelling it finds.
    for (const std::string& written : {v3, v4}) {
        std::vector<Contact> back = ReadVCards(written);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, c.name);
        EXPECT_EQ(back[0].street, c.street);
        EXPECT_EQ(back[0].information, c.information);
    }
    // A date that a reader kept as text is escaped as any text, so that its
    // line break cannot end the line.
    Contact odd;
    // Holds both a line break and a semicolon, the two characters that would otherwise break up
    // the line or its value.
    odd.birthday = "circa\n1800; or so";
    std::vector<Contact> back =
        ReadVCards(exchange::WriteVCards({odd}, exchange::VCardVersion::V4));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].birthday, odd.birthday);
}

}  // namespace

namespace {

// vCard 2.1 values in the older character sets, as Outlook and old phones
// write them: each byte is its character of Windows-1252, which files that
// say ISO-8859-1 mean as well.
TEST(VCardOlderCharsets, ValuesOfLatin1AndWindows1252BecomeTheirCharacters) {
    const struct {
        const char* property;
        const char* name;
    } cases[] = {
        {"FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg M=FCller =E9=FF",
         "Jörg Müller éÿ"},
        {"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=windows-1252:=84Anna=93 =96 =80=85", "„Anna“ – €…"},
        {"FN;CHARSET=LATIN1;ENCODING=QUOTED-PRINTABLE:O=92Brien =81", "O’Brien \uFFFD"},
        {"FN;CHARSET=ISO-8859-1:plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const std::vector<Contact> cards = ReadVCards(
            std::string("BEGIN:VCARD\r\nVERSION:2.1\r\n") + c.property + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].name, c.name);
    }
}

}  // namespace

namespace {

// A name of three words: the last is the family name, the two before it the
// given names, whichever way round it is written; N alone reads back whole.
TEST(VCardNames, ANameOfThreeWordsKeepsItsGivenNamesTogether) {
    const struct {
        const char* name;
        const char* n;
        const char* back;
    } cases[] = {
        {"John Paul Smith", "N:Smith;John Paul;;;", "John Paul Smith"},
        {"Smith, John Paul", "N:Smith;John Paul;;;", "John Paul Smith"},
        {" Anne  Marie Lee ", "N:Lee;Anne  Marie;;;", "Anne  Marie Lee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Contact contact;
        contact.name = c.name;
        const std::string card = exchange::WriteVCards({contact}, exchange::VCardVersion::V3);
        EXPECT_NE(card.find(std::string("\r\n") + c.n + "\r\n"), std::string::npos) << card;
        const std::vector<Contact> back =
            ReadVCards(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + c.n + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, c.back);
    }
}

}  // namespace
