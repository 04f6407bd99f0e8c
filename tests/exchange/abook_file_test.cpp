#include "exchange/abook_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using exchange::Contact;

// Sections are numbered from 0 up whatever their count: the tenth address and
// on have numbers of two digits, and every one comes back in its place.
TEST(AbookFile, AddressesPastTheNinthKeepTheirPlaces) {
    std::vector<Contact> contacts(21);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        contacts[i].name = "Person " + std::to_string(i);
        contacts[i].telephone = std::to_string(1000 + i);
    }
    const std::string file = exchange::WriteAbook(contacts);
    for (const char* section : {"\n[0]\n", "\n[9]\n", "\n[10]\n", "\n[19]\n", "\n[20]\n"}) {
        EXPECT_NE(file.find(section), std::string::npos) << section;
    }
    const std::vector<Contact> back = exchange::ReadAbook(file);
    ASSERT_EQ(back.size(), contacts.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, contacts[i].name);
        EXPECT_EQ(back[i].telephone, contacts[i].telephone);
    }
}

// A value is one line of the file: a line break inside it would end the value
// there and make the rest a line of its own, which abook cannot read.
TEST(AbookFile, ALineBreakInsideAValueStaysOnItsLine) {
    Contact c;
    c.name = "Jane Adams";
    c.information = "first line\r\nsecond line\nthird\rfourth";
    const std::string file = exchange::WriteAbook({c});
    EXPECT_NE(file.find("\nnotes=first line  second line third fourth\n"), std::string::npos)
        << file;
    const std::vector<Contact> back = exchange::ReadAbook(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "Jane Adams");
    EXPECT_EQ(back[0].information, "first line  second line third fourth");
}

// Every field has its key, read whatever its case and written in abook's
// order; the dates lose the blanks around them, the other values keep theirs.
// A mobile or work phone stands in for a missing phone, the first of them.
TEST(AbookFile, EachFieldHasItsKeyBothWays) {
    const std::string file =
        "[format]\nprogram=abook\n\n[0]\nNAME=Ada Lovelace\naddress=12 St James's Square\n"
        "address2=Westminster\ncity=London\nstate=Middlesex\nzip=SW1Y 4JH\nphone= 020 7946 0000\n"
        "notes=Analyst\nanniversary= 1815-12-10 \ncustom1=1835-07-08\ncustom2=A7\n"
        "mobile=07700 900001\n\n[1]\nname=No Phone\nworkphone=0161 496 0002\nmobile=07700 900003\n";
    const std::vector<Contact> read = exchange::ReadAbook(file);
    ASSERT_EQ(read.size(), 2u);
    const Contact& c = read[0];
    EXPECT_EQ(c.name, "Ada Lovelace");
    EXPECT_EQ(c.street, "12 St James's Square");
    EXPECT_EQ(c.district, "Westminster");
    EXPECT_EQ(c.city, "London");
    EXPECT_EQ(c.county, "Middlesex");
    EXPECT_EQ(c.postCode, "SW1Y 4JH");
    EXPECT_EQ(c.telephone, " 020 7946 0000");
    EXPECT_EQ(c.information, "Analyst");
    EXPECT_EQ(c.birthday, "1815-12-10");
    EXPECT_EQ(c.anniversary, "1835-07-08");
    EXPECT_EQ(c.refCode, "A7");
    EXPECT_EQ(read[1].telephone, "0161 496 0002");

    EXPECT_NE(exchange::WriteAbook({c}).find(
                  "\n[0]\nname=Ada Lovelace\naddress=12 St James's Square\naddress2=Westminster\n"
                  "city=London\nstate=Middlesex\nzip=SW1Y 4JH\nphone= 020 7946 0000\n"
                  "notes=Analyst\nanniversary=1815-12-10\ncustom1=1835-07-08\ncustom2=A7\n"),
              std::string::npos)
        << exchange::WriteAbook({c});
}

}  // namespace
