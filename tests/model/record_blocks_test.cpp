// The print lines, byte for byte: the two headings and the four record blocks.
#include "model/record_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/dates.h"

namespace velt {
namespace {

std::string Blanks(std::size_t n) {
    return std::string(n, ' ');
}

// The common sample record, returned by value so that a test can alter its own copy. Its texts are
// shorter than their columns, which makes the padding visible, and its information fits in the
// first of the two information lines of layout four.
AddressRecord Smith() {
    AddressRecord r;
    r.Name = "John Smith";
    r.Address = "12 High Street";
    r.District = "Westbury";
    r.City = "Bristol";
    r.County = "Avon";
    r.PostCode = "BS1 4XY";
    r.Telephone = "0117 555 0199";
    r.Birthdate = ui::DateToNumber("03/04/55");
    r.WeddingAnv = ui::DateToNumber("21/06/80");
    r.RefCode = 7;
    r.Information = "Prefers letters to phone calls";  // 30 characters
    return r;
}

TEST(HeadingLine, ListLayoutsHaveTheirHeadingTheOthersNone) {
    // The widths add up to the right margin: 2 + 4 + 38 puts Telephone at offset 44, its 20
    // columns end at 64, six blanks lead to 70, and the five columns of the reference end at 75.
    // With the line end that makes 77. Layout two reaches 70 by two date columns of 12 and a gap
    // of 2.
    EXPECT_EQ(HeadingLine(1),
              "  Name" + Blanks(38) + "Telephone" + Blanks(11) + Blanks(6) + "  Ref\r\n");
    EXPECT_EQ(HeadingLine(2), "  Name" + Blanks(38) + "Birthdate" + Blanks(3) + "Wedding Anv" +
                                  Blanks(1) + Blanks(2) + "  Ref\r\n");
    EXPECT_EQ(HeadingLine(1).size(), 77u);
    EXPECT_EQ(HeadingLine(2).size(), 77u);
    // Layouts 3 and 4 do print records but have no heading; 0 and 5 are no layouts at all and get
    // the same empty string.
    for (int layout : {0, 3, 4, 5}) EXPECT_EQ(HeadingLine(layout), "") << layout;
}

TEST(RecordBlock, LayoutOneIsNameTelephoneAndReference) {
    // Two blanks, the name in 40 columns, two blanks, the telephone in 20: the number starts at
    // offset 44, right under its heading.
    EXPECT_EQ(RecordBlock(Smith(), 1), "  John Smith" + Blanks(30) + "  0117 555 0199" + Blanks(7) +
                                           Blanks(6) + "    7\r\n");
}

TEST(RecordBlock, ReferenceCodeColumnsAtTheRightMargin) {
    // In the lists the code is right-aligned in five columns, enough for 65535, the largest 16-bit
    // value. Layout four pads to three columns only and lets longer codes grow: 7 gives two blanks
    // and the digit, 1234 stands as it is.
    struct Case {
        std::uint16_t ref;
        const char* columns71to75;
        const char* layoutFour;
    } cases[] = {
        {0, "    0", "  0"},   {7, "    7", "  7"},     {42, "   42", " 42"},
        {999, "  999", "999"}, {1234, " 1234", "1234"}, {65535, "65535", "65535"},
    };
    for (const Case& c : cases) {
        AddressRecord r = Smith();
        r.RefCode = c.ref;
        for (int layout : {1, 2}) {
            std::string line = RecordBlock(r, layout);
            // This has to stop the test on a wrong length, because substr(70) throws when the line
            // is shorter than that.
            ASSERT_EQ(line.size(), 77u) << c.ref;
            // In layout one these six columns are the gap after the telephone; in layout two they
            // are the last four blanks of the wedding date's column and a gap of two.
            EXPECT_EQ(line.substr(64, 6), Blanks(6)) << c.ref << " layout " << layout;
            EXPECT_EQ(line.substr(70), std::string(c.columns71to75) + "\r\n") << c.ref;
        }
        std::string full = RecordBlock(r, 4);
        // Searching with the line ends on both sides matches the whole line, so an extra blank or
        // digit after the code would be noticed.
        EXPECT_NE(full.find("\r\n  Ref Code    : " + std::string(c.layoutFour) + "\r\n"),
                  std::string::npos)
            << c.ref;
    }
}

TEST(RecordBlock, LayoutTwoShowsBothDatesInTwelveColumnsEach) {
    AddressRecord r = Smith();
    EXPECT_EQ(RecordBlock(r, 2), "  John Smith" + Blanks(30) + "  03/04/55" + Blanks(4) +
                                     "21/06/80" + Blanks(4) + "  " + "    7\r\n");
    // A date without a year is its day and month; no date is blank.
    r.Birthdate = ui::DateToNumber("03/04/00");
    // Both columns keep their twelve characters whatever they show: "03/04/" takes six blanks
    // instead of four, and a zero date takes twelve, so the reference stays in place.
    r.WeddingAnv = 0;
    EXPECT_EQ(RecordBlock(r, 2), "  John Smith" + Blanks(30) + "  03/04/" + Blanks(6) + Blanks(12) +
                                     "  " + "    7\r\n");
}

TEST(RecordBlock, TextsAreCutToTheirColumns) {
    AddressRecord r = Smith();
    // The name has 42 characters and the telephone 22, for columns of 40 and 20: one X survives
    // and neither 9 does. Full columns have no padding left, so only the fixed gaps keep them
    // apart.
    r.Name = std::string(39, 'N') + "XYZ";
    r.Telephone = std::string(20, '5') + "99";
    EXPECT_EQ(RecordBlock(r, 1), "  " + std::string(39, 'N') + "X" + "  " + std::string(20, '5') +
                                     Blanks(6) + "    7\r\n");
}

TEST(RecordBlock, LayoutThreeLabelSkipsBlankAddressLines) {
    AddressRecord r = Smith();
    // A label line is padded to 75 characters before its line end, for example 2 + 10 + 63 for the
    // name. The empty line at the end separates one label from the next.
    EXPECT_EQ(RecordBlock(r, 3), "  John Smith" + Blanks(63) + "\r\n" +          //
                                     "  12 High Street" + Blanks(59) + "\r\n" +  //
                                     "  Westbury" + Blanks(65) + "\r\n" +        //
                                     "  Bristol" + Blanks(66) + "\r\n" +         //
                                     "  Avon" + Blanks(69) + "\r\n" +            //
                                     "  BS1 4XY" + Blanks(66) + "\r\n" +         //
                                     "\r\n");

    // An empty text and one of nothing but blanks both count as blank. Their lines are dropped and
    // the later ones move up, so the label shrinks from seven lines to five.
    r.District = "";
    r.County = Blanks(40);  // as loaded from a data file: only the column's blanks
    EXPECT_EQ(RecordBlock(r, 3), "  John Smith" + Blanks(63) + "\r\n" +          //
                                     "  12 High Street" + Blanks(59) + "\r\n" +  //
                                     "  Bristol" + Blanks(66) + "\r\n" +         //
                                     "  BS1 4XY" + Blanks(66) + "\r\n" +         //
                                     "\r\n");

    // The assignment runs from right to left, passing the three blanks from the post code on to
    // the other two fields. With the whole address blank, the name and the closing empty line
    // remain.
    r.Address = r.City = r.PostCode = Blanks(3);
    EXPECT_EQ(RecordBlock(r, 3), "  John Smith" + Blanks(63) + "\r\n\r\n");
}

TEST(RecordBlock, LayoutFourIsFourteenLines) {
    // The label part takes 16 columns, and the name and address lines are padded to 42 more. From
    // the telephone on, texts end where their characters end. The second information line is
    // written even when it has nothing to show.
    EXPECT_EQ(RecordBlock(Smith(), 4), "  Name        : John Smith" + Blanks(32) +
                                           "\r\n"
                                           "  Address     : 12 High Street" +
                                           Blanks(28) +
                                           "\r\n"
                                           "  District    : Westbury" +
                                           Blanks(34) +
                                           "\r\n"
                                           "  City        : Bristol" +
                                           Blanks(35) +
                                           "\r\n"
                                           "  County      : Avon" +
                                           Blanks(38) +
                                           "\r\n"
                                           "  Post Code   : BS1 4XY" +
                                           Blanks(35) +
                                           "\r\n"
                                           "\r\n"
                                           "  Telephone   : 0117 555 0199\r\n"
                                           "  Birthdate   : 03/04/55\r\n"
                                           "  Wedding Anv : 21/06/80\r\n"
                                           "  Ref Code    :   7\r\n"
                                           "  Information : Prefers letters to phone calls\r\n"
                                           "              : \r\n"
                                           "\r\n");
}

TEST(RecordBlock, LayoutFourSplitsInformationAndKeepsBlankLines) {
    AddressRecord r;
    r.Name = "A";
    // One hundred characters fill the information field and split evenly at 50, so a cut one place
    // off would put an a or a b on the wrong line. Unlike the label, this layout keeps a line for
    // an empty field. Missing dates print as eight blanks, while a missing telephone prints
    // nothing.
    r.Information = std::string(50, 'a') + std::string(50, 'b');
    std::string block = RecordBlock(r, 4);
    EXPECT_EQ(block, "  Name        : A" + Blanks(41) +
                         "\r\n"
                         "  Address     : " +
                         Blanks(42) +
                         "\r\n"
                         "  District    : " +
                         Blanks(42) +
                         "\r\n"
                         "  City        : " +
                         Blanks(42) +
                         "\r\n"
                         "  County      : " +
                         Blanks(42) +
                         "\r\n"
                         "  Post Code   : " +
                         Blanks(42) +
                         "\r\n"
                         "\r\n"
                         "  Telephone   : \r\n"
                         "  Birthdate   : " +
                         Blanks(8) +
                         "\r\n"
                         "  Wedding Anv : " +
                         Blanks(8) +
                         "\r\n"
                         "  Ref Code    :   0\r\n"
                         "  Information : " +
                         std::string(50, 'a') +
                         "\r\n"
                         "              : " +
                         std::string(50, 'b') +
                         "\r\n"
                         "\r\n");
}

TEST(RecordBlock, LayoutOutsideOneToFourWritesNothing) {
    // Not even a line end comes back for an unknown layout, negative numbers included.
    for (int layout : {0, 5, -1}) EXPECT_EQ(RecordBlock(Smith(), layout), "") << layout;
}

}  // namespace
}  // namespace velt
