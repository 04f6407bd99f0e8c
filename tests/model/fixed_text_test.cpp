#include "model/fixed_text.h"

#include <gtest/gtest.h>

#include <compare>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/record_table.h"

namespace {

using velt::FixedText;

TEST(FixedText, KeepsWhatFitsAndCutsTheRest) {
    FixedText<8> t = std::string("Smithson-Fotheringay");
    EXPECT_EQ(t.size(), 8u);
    EXPECT_EQ(t, "Smithson");

    t = "Al";  // shorter than what the field held: the old characters are gone
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t, "Al");
    EXPECT_NE(t, "Smithson");

    t = std::string_view("ABCDEFGHIJ");
    EXPECT_EQ(t, "ABCDEFGH");
    t = t.substr(3);  // from the field's own characters
    EXPECT_EQ(t, "DEFGH");

    // Growth stops at the capacity: 20 is asked for, 8 fit, so five letters gain three dots.
    t.resize(20, '.');
    EXPECT_EQ(t, "DEFGH...");
    t.resize(1);
    EXPECT_EQ(t, "D");

    t = "";
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, std::string_view());
}

TEST(FixedText, ComparesByUnsignedCharacterCodes) {
    const FixedText<10> accented = "\xe9tienne";
    const FixedText<10> zoe = "zoe";
    EXPECT_GT(accented, zoe);  // a code above 127 is large, not negative
    EXPECT_LT(zoe, accented);
    // As signed characters these would be -128 and 127 and the order would turn round.
    EXPECT_GT(FixedText<4>("\x80"), FixedText<4>("\x7f"));
    EXPECT_GT(accented, std::string_view("zzz"));
    EXPECT_EQ(accented <=> std::string_view("\xe9tienne"), std::strong_ordering::equal);

    // A text that begins the other is the smaller; a blank counts.
    EXPECT_LT(FixedText<10>("Smith"), FixedText<10>("Smith "));
    EXPECT_LT(FixedText<10>("Smith "), FixedText<10>("Smithson"));
    EXPECT_LT(FixedText<10>("Zebra"), FixedText<10>("apple"));
    EXPECT_EQ(FixedText<10>("Smith"), FixedText<10>("Smith"));
    EXPECT_EQ(FixedText<10>("Smith"), std::string("Smith"));
    EXPECT_NE(FixedText<10>("Smith"), "Smit");
}

TEST(FixedText, EqualTextsAreEqualWhateverTheFieldHeldBefore) {
    velt::AddressRecord a, b;
    a.Name = "Jonathan Smith";
    a.Name = "Jo";
    b.Name = "Jo";
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a, b);
    b.Telephone = "1";
    EXPECT_NE(a, b);

    // The texts live inside the record: one block, which is what it counts.
    EXPECT_EQ(velt::RecordFootprint, sizeof(velt::AddressRecord));
}

TEST(FixedText, ReadsAsATextAndPrintsItsCharacters) {
    // The three trailing blanks fill the field to ten characters; no way of reading may trim them.
    const FixedText<10> t = "AB1 2CD   ";
    std::string_view view = t;
    EXPECT_EQ(view, "AB1 2CD   ");
    // The view borrows the field's storage, so it must not outlive t.
    EXPECT_EQ(view.data(), t.data());
    EXPECT_EQ(t.str(), std::string("AB1 2CD   "));
    EXPECT_EQ(std::string(t.begin(), t.end()), "AB1 2CD   ");
    EXPECT_EQ(t[4], '2');

    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), "AB1 2CD   ");
    EXPECT_EQ(testing::PrintToString(t), "\"AB1 2CD   \"");
}

}  // namespace
