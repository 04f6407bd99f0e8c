/*
 * The tests give a vCard text and a contact with the wanted values to the patcher, then check the
 * new text byte for byte and the values returned with it. The usual path reads the card into a
 * contact, changes a field there, patches the card with that contact and compares the returned
 * values with the wanted ones. Starting from the card's own values matters, since an empty field
 * in the contact asks for its line to go. The last tests compare two cards by value and give the
 * patcher text that is not one whole card.
 */
#include "exchange/card_patch.h"

#include <gtest/gtest.h>

namespace {

using exchange::Contact;
using exchange::Field;
using exchange::PatchCard;
using exchange::ReadOneCard;

// The body must end its own last line with CRLF, because END:VCARD follows it directly; an empty
// last line end would glue the two together.
std::string Card(const std::string& body, const std::string& version = "3.0") {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// The version goes into the card before and the card expected after, so a patch that altered the
// VERSION line would fail too.
struct PatchCase {
    const char* what;
    std::string version;
    std::string before;  // the card's lines between VERSION and END
    Field field;
    std::string value;
    std::string after;  // the lines as the patch must leave them
};

// Each field kind in the forms cards give it: only the lines of the changed
// field change, and they keep their form.
TEST(CardPatch, RewritesTheChangedFieldInTheFormTheCardUses) {
    // Values are in the contact's form and the expected lines in the card's: 1997-05-16 is written
    // 19970516 where the card had 19960415. The street field carries the post office box in front,
    // so "Box 3, 2 High St" is split again into the first and third parts of ADR. In the last case
    // only the city changes, yet the whole line is recoded: =DF becomes ß in UTF-8, the ENCODING
    // parameter goes and CHARSET names the new encoding.
    const std::vector<PatchCase> cases = {
        {"cell TEL keeps its TYPE", "3.0", "FN:A\r\nTEL;TYPE=CELL:111\r\n", Field::Telephone, "222",
         "FN:A\r\nTEL;TYPE=CELL:222\r\n"},
        {"grouped TEL", "3.0", "FN:A\r\nitem1.TEL;type=pref:111\r\n", Field::Telephone, "9",
         "FN:A\r\nitem1.TEL;type=pref:9\r\n"},
        {"second TEL stays", "3.0", "FN:A\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=WORK:2\r\n",
         Field::Telephone, "3", "FN:A\r\nTEL;TYPE=HOME:3\r\nTEL;TYPE=WORK:2\r\n"},
        {"preferred TEL is the one", "3.0", "FN:A\r\nTEL:1\r\nTEL;TYPE=PREF:2\r\n",
         Field::Telephone, "3", "FN:A\r\nTEL:1\r\nTEL;TYPE=PREF:3\r\n"},
        {"tel URI", "4.0", "FN:A\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555\r\n", Field::Telephone,
         "+1-666", "FN:A\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-666\r\n"},
        {"emptied TEL goes", "3.0", "FN:A\r\nTEL:1\r\nNOTE:n\r\n", Field::Telephone, "",
         "FN:A\r\nNOTE:n\r\n"},
        {"new TEL as the writer writes it", "3.0", "FN:A\r\n", Field::Telephone, "5",
         "FN:A\r\nTEL;TYPE=HOME,VOICE:5\r\n"},
        {"basic BDAY stays basic", "4.0", "FN:A\r\nBDAY:19960415\r\n", Field::Birthday,
         "1997-05-16", "FN:A\r\nBDAY:19970516\r\n"},
        {"extended BDAY with a time", "3.0", "FN:A\r\nBDAY:1996-04-15T00:00:00Z\r\n",
         Field::Birthday, "--05-16", "FN:A\r\nBDAY:--05-16\r\n"},
        {"Evolution's anniversary", "3.0", "FN:A\r\nX-EVOLUTION-ANNIVERSARY:2001-02-03\r\n",
         Field::Anniversary, "2002-03-04", "FN:A\r\nX-EVOLUTION-ANNIVERSARY:2002-03-04\r\n"},
        {"both anniversaries say it", "3.0",
         "FN:A\r\nX-ANNIVERSARY:2001-02-03\r\nX-EVOLUTION-ANNIVERSARY:2001-02-03\r\n",
         Field::Anniversary, "", "FN:A\r\n"},
        {"4.0 anniversary added", "4.0", "FN:A\r\n", Field::Anniversary, "2002-03-04",
         "FN:A\r\nANNIVERSARY:20020304\r\n"},
        {"ref code", "3.0", "FN:A\r\nX-VELTARO-REFCODE:7\r\n", Field::RefCode, "8",
         "FN:A\r\nX-VELTARO-REFCODE:8\r\n"},
        {"notes become one", "3.0", "FN:A\r\nNOTE:a\r\nTEL:1\r\nNOTE:b\r\n", Field::Information,
         "a\nc", "FN:A\r\nNOTE:a\\nc\r\nTEL:1\r\n"},
        {"street keeps box, country and TYPE", "3.0",
         "FN:A\r\nADR;TYPE=WORK:Box 3;;1 High St;Leeds;;LS1;UK\r\n", Field::Street,
         "Box 3, 2 High St", "FN:A\r\nADR;TYPE=WORK:Box 3;;2 High St;Leeds;;LS1;UK\r\n"},
        {"a street without the box drops it", "3.0", "FN:A\r\nADR:Box 3;;1 High St;;;;\r\n",
         Field::Street, "9 Low Rd", "FN:A\r\nADR:;;9 Low Rd;;;;\r\n"},
        {"emptied address keeps its country", "3.0", "FN:A\r\nADR:;;1 High St;;;;UK\r\n",
         Field::Street, "", "FN:A\r\nADR:;;;;;;UK\r\n"},
        {"name rewrites FN and N, keeps the prefix", "3.0", "FN:Dr. Ann Lee\r\nN:Lee;Ann;;Dr.;\r\n",
         Field::Name, "Dr. Ann Wu", "FN:Dr. Ann Wu\r\nN:Wu;Ann;;Dr.;\r\n"},
        {"N alone", "2.1", "N:Lee;Ann\r\nTEL:1\r\n", Field::Name, "Bo Wu",
         "N:Wu;Bo;;;\r\nTEL:1\r\n"},
        {"quoted-printable street into UTF-8", "2.1",
         "N:Lee;Ann\r\nADR;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Stra=DFe 1;Wien;;;AT\r\n",
         Field::City, "Graz", "N:Lee;Ann\r\nADR;CHARSET=UTF-8:;;Straße 1;Graz;;;AT\r\n"},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = Card(c.before, c.version);
        Contact wanted = ReadOneCard(card);
        // FieldOf gives access to the member inside the contact, so this assignment makes the one
        // difference between the card and what is wanted.
        exchange::FieldOf(wanted, c.field) = c.value;
        exchange::PatchedCard patched = PatchCard(card, wanted);
        EXPECT_EQ(patched.text, Card(c.after, c.version));
        // The text alone could be right while the returned values are stale, so they are compared
        // as well.
        EXPECT_TRUE(exchange::ChangedFields(patched.values, wanted).empty());
    }
}

// What velt does not know stays byte for byte: line ends, folding, the
// order, photos and X- lines, and N when only the street changed.
TEST(CardPatch, LeavesEveryOtherLineAsItWas) {
    // The X-PHONE-LABEL line has a colon inside a quoted parameter, where its value does not yet
    // begin. The family name comes first in N and last in FN, so rebuilding either from the other
    // would show.
    const std::string card =
        "BEGIN:VCARD\nVERSION:3.0\nUID:abc-1\nN:Dvořák;Zdeněk;;;\nFN:Zdeněk Dvořák\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAYEBQYFBAYGBQYGBwcG\n"
        " BwkICAkKEAoKCQkKFBQ\nEMAIL;TYPE=INTERNET:z@example.org\nEMAIL:z2@example.org\n"
        "ORG:Firma\nX-PHONE-LABEL;x-custom=\"a:b\":whatever\nADR;TYPE=HOME:;;Old 1;Brno;;60200;CZ\n"
        "TEL;TYPE=CELL:+420 1\nEND:VCARD\n";
    Contact wanted = ReadOneCard(card);
    wanted.street = "Nová 2";
    const exchange::PatchedCard patched = PatchCard(card, wanted);
    std::string expected = card;
    // "Old 1" stands once in the card and is 5 bytes long; the new street takes 7 in UTF-8, as á
    // needs two.
    expected.replace(expected.find("Old 1"), 5, "Nová 2");
    EXPECT_EQ(patched.text, expected);
    EXPECT_TRUE(exchange::ChangedFields(patched.values, wanted).empty());

    EXPECT_EQ(PatchCard(card, ReadOneCard(card)).text, card) << "nothing to change";
}

// The date and its meaning stand on two lines joined by the group item3, so the label has to
// survive with its group for the date to still read as an anniversary.
TEST(CardPatch, AnAppleAnniversaryChangesInItsOwnLine) {
    const std::string card = Card(
        "FN:A\r\nitem3.X-ABDATE;type=pref:1988-06-18\r\nitem3.X-ABLabel:_$!<Anniversary>!$_\r\n");
    Contact wanted = ReadOneCard(card);
    ASSERT_EQ(wanted.anniversary, "1988-06-18");
    wanted.anniversary = "1989-07-01";
    const exchange::PatchedCard patched = PatchCard(card, wanted);
    EXPECT_EQ(patched.text, Card("FN:A\r\nitem3.X-ABDATE;type=pref:1989-07-01\r\n"
                                 "item3.X-ABLabel:_$!<Anniversary>!$_\r\n"));
    EXPECT_EQ(patched.values.anniversary, "1989-07-01");
}

TEST(CardPatch, EmptiedTelephoneBringsTheNextForward) {
    // The mobile number is the one the field takes.
    const std::string card = Card("FN:A\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=CELL:2\r\n");
    Contact wanted = ReadOneCard(card);
    ASSERT_EQ(wanted.telephone, "2");
    wanted.telephone.clear();
    // The returned values differ from the wanted ones here: with the CELL line gone, the HOME
    // number is what the card now gives for the field.
    const exchange::PatchedCard patched = PatchCard(card, wanted);
    EXPECT_EQ(patched.text, Card("FN:A\r\nTEL;TYPE=HOME:1\r\n"));
    EXPECT_EQ(patched.values.telephone, "1");
}

// The two cards differ in line ends, line order, date form and folding. Unfolding drops the line
// break and one blank, so "Fol" and "ded" join to "Folded".
TEST(CardPatch, ComparesValuesNotBytes) {
    const std::string server =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nBDAY:19960415\r\nFN:Zdeněk Dvořák, Long Name That Is Fol\r\n"
        " ded\r\nEND:VCARD\r\n";
    const std::string ours =
        "BEGIN:VCARD\nVERSION:3.0\nFN:Zdeněk Dvořák, Long Name That Is "
        "Folded\nBDAY:1996-04-15\nEND:VCARD\n";
    EXPECT_TRUE(exchange::ChangedFields(ReadOneCard(server), ReadOneCard(ours)).empty());
    Contact other = ReadOneCard(ours);
    other.birthday = "1996-04-16";
    other.city = "x";
    // The fields come back with the city first although the birthday was set first, so the order
    // is not that of the assignments.
    EXPECT_EQ(exchange::ChangedFields(ReadOneCard(ours), other),
              (std::vector<Field>{Field::City, Field::Birthday}));
}

// The contact stays blank because the text decides: no card, two cards, and a card without its END
// line.
TEST(CardPatch, RefusesWhatIsNotOneCard) {
    Contact any;
    EXPECT_THROW(PatchCard("", any), exchange::InputError);
    EXPECT_THROW(PatchCard(Card("FN:A\r\n") + Card("FN:B\r\n"), any), exchange::InputError);
    EXPECT_THROW(PatchCard("BEGIN:VCARD\r\nFN:A\r\n", any), exchange::InputError);
}

}  // namespace
