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

}  // namespace
