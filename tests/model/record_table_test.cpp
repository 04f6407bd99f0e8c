/*
 * Checks the record table of an address book: how records are made, compared, ordered, numbered,
 * freed and counted against a memory account. Records sit behind pointers in slots numbered from
 * 1, and CreateRecord and FreeRecord leave RecordCount to the caller, so several tests set it by
 * hand. Sorting reads its keys from the book's SortSpec, which must be set before SortRecords is
 * called. The randomised tests fill a book, sort a copy of its pointers with the slow
 * ReferenceSort, and then demand the same pointers in the same places from SortRecords. The global
 * operator new is replaced for the whole program so that one test can count allocations.
 */
#include "model/record_table.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/headless_program.h"
#include "support/records.h"

// Counting every allocation while a flag is up shows that ordering the table
// allocates nothing once its buffer has grown.
namespace {
// Up only around the calls being measured, because the test framework allocates through the same
// operator.
bool countAllocations = false;
// Not cleared when the flag goes up: a test sets it to zero itself before it starts counting.
std::size_t allocations = 0;
}  // namespace

// GCC takes malloc and free inside the replaced operators for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // The default array form of new calls this operator, so arrays and vector buffers are counted
    // too.
    if (countAllocations) ++allocations;
    // malloc may answer a request for zero bytes with null, which would look like running out of
    // memory here, while new must return a real pointer. Such a request therefore asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Has to be replaced together with new, since the memory came from malloc. Freeing null does
// nothing, as delete requires.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The form a compiler may call when it knows the size. The size is not needed, as free finds the
// block by its address alone.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using testing_support::AddRecord;
using velt::AddressRecord;
using velt::Comparison;
using velt::SortField;
using velt::SortKeys;
using velt::SortOrder;

// The framework builds a new fixture for every test, so each one starts with its own empty book.
class RecordTableTest : public ::testing::Test {
  protected:
    velt::AddressBook book;

    // Position 0 is shared by all records named without one, so ordering by position sees them as
    // ties and leaves them in the order they had.
    static AddressRecord Named(std::string name, std::uint16_t position = 0) {
        AddressRecord r;
        r.Name = std::move(name);
        r.Position = position;
        return r;
    }
    // Follows each pointer from 1 to RecordCount without a check, so every slot within the count
    // must be filled when this is called.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 1; i <= book.RecordCount; ++i)
            names.push_back(book.RecordTable[i]->Name.str());
        return names;
    }
};

TEST_F(RecordTableTest, StartsEmpty) {
    EXPECT_EQ(book.RecordCount, 0);
    EXPECT_EQ(book.TaggedCount, 0);
    // The current index is 1 even in an empty book, so it does not show that slot 1 holds a
    // record.
    EXPECT_EQ(book.CurrentIndex, 1);
    EXPECT_EQ(book.RecordTable.Capacity(), velt::MaxRecords);
    EXPECT_FALSE(book.RecordTable[1]);
    EXPECT_EQ(book.SortSpec, SortKeys{});
    EXPECT_EQ(velt::DeletedPosition, 1001);
    // Slot 0 does not exist. Valid slots run from 1 to MaxRecords, and an index on either side
    // throws, while an empty slot within the range reads as null.
    EXPECT_THROW(book.RecordTable[0], std::out_of_range);
    EXPECT_THROW(book.RecordTable[velt::MaxRecords + 1], std::out_of_range);
}

TEST_F(RecordTableTest, CreateRecordCopiesEveryFieldAndCutsTextsToTheirWidths) {
    AddressRecord source;
    // Most texts are longer than their fields, such as 45 characters for a name of 40, or the 13
    // of the postcode, of which the first 10, "CT1 2AB-EX", remain. The city has exactly 40 and
    // must come through whole.
    source.Name = std::string(45, 'N');
    source.Address = std::string(41, 'A');
    source.District = std::string(50, 'D');
    source.City = std::string(40, 'C');
    source.County = "Kent";
    source.PostCode = "CT1 2AB-EXTRA";
    source.Telephone = std::string(25, '7');
    source.Birthdate = 33230;
    source.WeddingAnv = 167;
    source.RefCode = 65535;
    source.Information = std::string(120, 'i');
    source.Tagged = 1;
    source.Position = 7;
    // Slot 3 is filled while slots 1 and 2 are empty: the slot is the caller's choice and is not
    // checked against the count.
    velt::CreateRecord(book, source, 3);

    const AddressRecord& r = *book.RecordTable[3];
    EXPECT_EQ(r.Name, std::string(40, 'N'));
    EXPECT_EQ(r.Address, std::string(40, 'A'));
    EXPECT_EQ(r.District, std::string(40, 'D'));
    EXPECT_EQ(r.City, source.City);
    EXPECT_EQ(r.County, "Kent");
    EXPECT_EQ(r.PostCode, "CT1 2AB-EX");
    EXPECT_EQ(r.Telephone, std::string(20, '7'));
    EXPECT_EQ(r.Birthdate, 33230);
    EXPECT_EQ(r.WeddingAnv, 167);
    EXPECT_EQ(r.RefCode, 65535);
    EXPECT_EQ(r.Information, std::string(100, 'i'));
    EXPECT_EQ(r.Tagged, 1);
    EXPECT_EQ(r.Position, 7);
    EXPECT_EQ(book.RecordCount, 0);  // the caller's to raise

    // A slot that is taken is refused, so a record cannot be overwritten unnoticed. It has to be
    // freed first.
    EXPECT_THROW(velt::CreateRecord(book, source, 3), std::logic_error);
    velt::FreeRecord(book, 3);
    EXPECT_FALSE(book.RecordTable[3]);
}

TEST_F(RecordTableTest, StoreTextCutsToTheWidth) {
    velt::FixedText<velt::NameWidth> field = "old";
    // The width passed in decides the cut, here 8, although the field itself has room for
    // NameWidth characters.
    velt::StoreText(field, "Smithson-Fotheringay", 8);
    EXPECT_EQ(field, "Smithson");
    velt::StoreText(field, "Al", 8);
    EXPECT_EQ(field, "Al");
}

TEST_F(RecordTableTest, ComparesNamesByCharacterCodes) {
    // Five letters and 35 blanks make the full 40 characters of the name field.
    const std::string smithLoaded = "Smith" + std::string(35, ' ');
    const struct {
        std::string a, b;
        Comparison expected;
    } cases[] = {
        {"Zebra", "apple", Comparison::Less},         // capitals first
        {"Smith", smithLoaded, Comparison::Less},     // typed before loaded with its blanks
        {smithLoaded, "Smithson", Comparison::Less},  // a blank is a character like any other
        {"Smith", "Smith", Comparison::Equal},
        {"", "A", Comparison::Less},
        {"\xe9tienne", "zoe", Comparison::Greater},  // codes above 127 are large, not negative
        {"B", "A", Comparison::Greater},
        {" Z", "A", Comparison::Less},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velt::CompareRecords(Named(c.a), Named(c.b), SortField::Name), c.expected)
            << '"' << c.a << "\" vs \"" << c.b << '"';
    }
    AddressRecord a, b;
    a.RefCode = 65535;
    // The number is compared as unsigned: read as a signed 16-bit value, 65535 would be -1 and
    // come before 2.
    b.RefCode = 2;
    EXPECT_EQ(velt::CompareRecords(a, b, SortField::RefCode), Comparison::Greater);
    a.Birthdate = 366;  // 31 December without a year
    b.Birthdate = 28489;
    EXPECT_EQ(velt::CompareRecords(a, b, SortField::Birthdate), Comparison::Less);
    a.Position = 3;
    // The mark for a deleted record is an ordinary large position, 1001, and that alone puts such
    // records after the live ones.
    b.Position = velt::DeletedPosition;
    EXPECT_EQ(velt::CompareRecords(a, b, SortField::Position), Comparison::Less);
    // With no field to compare, any two records tie. In a sort this hands the decision to the
    // second key.
    EXPECT_EQ(velt::CompareRecords(a, b, SortField::None), Comparison::Equal);
    AddRecord(book, a);
    AddRecord(book, b);
    // This form takes slot numbers in place of records. Neither record was given a wedding date,
    // so they tie.
    EXPECT_EQ(velt::CompareRecords(book, 1, 2, SortField::WeddingAnv), Comparison::Equal);
}

TEST_F(RecordTableTest, OrderByPositionMovesDeletedRecordsLastAndKeepsTies) {
    // Positions go in as 1001, 2, 1, 2, 1001, 3 and come out as 1, 2, 2, 3, 1001, 1001. Both tied
    // pairs keep the order in which they were added.
    AddRecord(book, Named("gone", velt::DeletedPosition));
    AddRecord(book, Named("second", 2));
    AddRecord(book, Named("first", 1));
    AddRecord(book, Named("also second", 2));
    AddRecord(book, Named("also gone", velt::DeletedPosition));
    AddRecord(book, Named("third", 3));
    velt::OrderByPosition(book);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "also second", "third", "gone",
                                                 "also gone"}));
    // Ordering by position also replaces the book's sort keys, so keys chosen earlier must be set
    // again before the next sort.
    EXPECT_EQ(book.SortSpec, (SortKeys{SortField::Position, SortOrder::Ascending, SortField::None,
                                       SortOrder::Ascending}));
    // Every record gets its slot number, the deleted ones included: they become 5 and 6 and lose
    // the 1001 that marked them. Renumber only once that mark is no longer needed.
    velt::RenumberPositions(book);
    for (int i = 1; i <= book.RecordCount; ++i) EXPECT_EQ(book.RecordTable[i]->Position, i);
}

TEST_F(RecordTableTest, SortingMovesReferencesAndChangesNoRecord) {
    AddressRecord r = Named("Brown");
    r.Tagged = 1;
    AddRecord(book, r);
    AddRecord(book, Named("Adams"));
    AddRecord(book, Named("Clark"));
    // Plain pointers taken before the sort stay valid after it, because sorting moves the table's
    // references and leaves each record at its address.
    const AddressRecord* brown = book.RecordTable[1].get();
    const AddressRecord* adams = book.RecordTable[2].get();
    const AddressRecord* clark = book.RecordTable[3].get();
    book.SortSpec = {SortField::Name, SortOrder::Descending, SortField::None, SortOrder::Ascending};
    velt::SortRecords(book);
    EXPECT_EQ(book.RecordTable[1].get(), clark);
    EXPECT_EQ(book.RecordTable[2].get(), brown);
    EXPECT_EQ(book.RecordTable[3].get(), adams);
    EXPECT_EQ(brown->Tagged, 1);
    EXPECT_EQ(brown->Name, "Brown");
    EXPECT_FALSE(book.RecordTable[4]);
}

TEST_F(RecordTableTest, NothingMovesWithFewerThanTwoRecordsOrNoKeysSet) {
    book.SortSpec = {SortField::Name, SortOrder::Ascending, SortField::None, SortOrder::Ascending};
    velt::SortRecords(book);
    EXPECT_FALSE(book.RecordTable[1]);
    AddRecord(book, Named("Only"));
    velt::SortRecords(book);
    EXPECT_EQ(Names(), std::vector<std::string>{"Only"});
    AddRecord(book, Named("Another"));
    // By name "Another" would come first, so an unchanged order shows that unset keys leave the
    // table alone.
    book.SortSpec = SortKeys{};  // not set yet
    velt::SortRecords(book);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Only", "Another"}));
}

TEST_F(RecordTableTest, BirthdatesSortNoDateThenYearlessThenDated) {
    // Dates compare as plain numbers: 0 is no date, 1 to 366 a day without a year, and larger
    // numbers full dates. Each record is named after its number so that Names shows the result.
    const ui::DateNumber dates[] = {33230, 0, 366, 28489, 1, 0, 60};
    for (ui::DateNumber d : dates) {
        AddressRecord r = Named(std::to_string(d));
        r.Birthdate = d;
        AddRecord(book, r);
    }
    book.SortSpec = {SortField::Birthdate, SortOrder::Ascending, SortField::None,
                     SortOrder::Ascending};
    velt::SortRecords(book);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0", "0", "1", "60", "366", "28489", "33230"}));
}

TEST_F(RecordTableTest, OrderingAllocatesNothingOnceItsBufferHasGrown) {
    // Multiplying by 7919 scatters the names, beginning 0, 919, 838, 757, so the table is far from
    // sorted.
    for (int i = 0; i < velt::MaxRecords; ++i)
        AddRecord(book, Named(std::to_string(i * 7919 % 1000)));
    book.SortSpec = {SortField::Name, SortOrder::Ascending, SortField::RefCode,
                     SortOrder::Descending};
    // This first sort lets the buffer grow to the size of a full table, before counting begins.
    velt::SortRecords(book);
    // Turning the order round gives the measured sort real work to do.
    book.SortSpec.Order1 = SortOrder::Descending;
    allocations = 0;
    countAllocations = true;
    velt::SortRecords(book);
    velt::OrderByPosition(book);
    // Lowered before the checks, since they may allocate themselves.
    countAllocations = false;
    EXPECT_EQ(allocations, 0u);
    // 321 * 7919 is 2541999, which gives the name "999", the greatest as text. The descending sort
    // puts it first, and the ordering by position, where all tie at 0, leaves it there.
    EXPECT_EQ(book.RecordTable[1]->Name, "999");
}

// The repeated-pass exchange, as the ordering is defined: adjacent records
// change places while the first key, or on a tie the second, says they are
// out of order, until a pass changes nothing.
void ReferenceSort(std::vector<const AddressRecord*>& v, const SortKeys& keys) {
    // An exchange needs a strict difference. Equal records stay put, which makes the order stable
    // and lets the loop end.
    auto exchange = [](Comparison c, SortOrder o) {
        return o == SortOrder::Ascending ? c == Comparison::Greater : c == Comparison::Less;
    };
    // Position and None do not count as a second key: ties on the first key then stay as they are.
    bool second = keys.Field2 == SortField::Name || keys.Field2 == SortField::RefCode ||
                  keys.Field2 == SortField::Birthdate || keys.Field2 == SortField::WeddingAnv;
    if (v.size() < 2) return;
    bool changed = true;
    while (changed) {
        changed = false;
        // Written as i + 1 < size because size - 1 would wrap round to a huge number for an empty
        // list.
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            Comparison c = velt::CompareRecords(*v[i], *v[i + 1], keys.Field1);
            bool swap = exchange(c, keys.Order1);
            if (c == Comparison::Equal && second) {
                swap = exchange(velt::CompareRecords(*v[i], *v[i + 1], keys.Field2), keys.Order2);
            }
            // For 3, 1, 2 ascending, the first pass gives 1, 2, 3 and the second changes nothing,
            // which ends the loop.
            if (swap) {
                std::swap(v[i], v[i + 1]);
                changed = true;
            }
        }
    }
}

// Sorts the n records of the table and checks them against the reference.
void ExpectSortsAsTheReference(velt::AddressBook& book, int n, const SortKeys& keys, int round) {
    // The pointers must be copied before SortRecords rearranges the table, as the reference has to
    // start from the same order.
    std::vector<const AddressRecord*> expected;
    for (int i = 1; i <= n; ++i) expected.push_back(book.RecordTable[i].get());
    ReferenceSort(expected, keys);

    book.SortSpec = keys;
    velt::SortRecords(book);
    std::vector<const AddressRecord*> actual;
    for (int i = 1; i <= n; ++i) actual.push_back(book.RecordTable[i].get());
    // Pointers are compared, not contents, so two records with equal keys in the wrong order are
    // caught as well.
    ASSERT_EQ(actual, expected) << "round " << round << ", " << n << " records";
}

TEST_F(RecordTableTest, SortGivesExactlyTheOrderOfTheRepeatedPassExchange) {
    // With a fixed seed the generator gives the same numbers on every run, so a failing round can
    // be repeated.
    std::mt19937 random(20240611);
    // Few distinct values, so that keys repeat and stability decides. Names
    // that agree in their first sixteen characters, and names with a NUL
    // byte, need more than the start of the name to be told apart.
    const std::string names[] = {"Smith",
                                 "Smith" + std::string(35, ' '),
                                 "smith",
                                 "Jones",
                                 "",
                                 "Zebra",
                                 "apple",
                                 "Smithson",
                                 "\x9a"
                                 "ber",
                                 "Fotheringay-Phipps, Augustus",
                                 "Fotheringay-Phipps, Augusta",
                                 "Fotheringay-Phipps",
                                 std::string("A\0", 2),
                                 "A"};
    const ui::DateNumber dates[] = {0, 1, 60, 366, 28489, 33230};
    // None as the first key is the state before any ordering: the second
    // key alone decides then.
    const SortField firsts[] = {SortField::Name,       SortField::RefCode,  SortField::Birthdate,
                                SortField::WeddingAnv, SortField::Position, SortField::None};
    // Position is among these although the reference ignores it as a second key: the sort must
    // ignore it too.
    const SortField seconds[] = {SortField::None,      SortField::Name,       SortField::RefCode,
                                 SortField::Birthdate, SortField::WeddingAnv, SortField::Position};
    const SortOrder orders[] = {SortOrder::Ascending, SortOrder::Descending};
    for (int round = 0; round < 600; ++round) {
        velt::ResetRecordTable(book);
        // Every tenth round has up to 399 records, the others up to 39. Rounds with none or one
        // also occur.
        int n =
            round % 10 == 0 ? static_cast<int>(random() % 400) : static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            AddressRecord r;
            r.Name = names[random() % std::size(names)];
            r.RefCode = static_cast<std::uint16_t>(random() % 4);
            r.Birthdate = dates[random() % std::size(dates)];
            r.WeddingAnv = dates[random() % std::size(dates)];
            // About one record in five is marked deleted. The rest share positions 1 to 8, so ties
            // are common here too.
            r.Position = static_cast<std::uint16_t>(random() % 5 == 0 ? velt::DeletedPosition
                                                                      : random() % 8 + 1);
            // No sort key reads this text. It holds the order of adding, which tells apart records
            // that are otherwise alike.
            r.Information = std::to_string(i);
            AddRecord(book, r);
        }
        // Values inside braces are evaluated from left to right, so the draws come in the same
        // order with every compiler. Function arguments would not promise that.
        SortKeys keys{firsts[random() % std::size(firsts)], orders[random() % 2],
                      seconds[random() % std::size(seconds)], orders[random() % 2]};
        // An ASSERT in a helper leaves only the helper. This wrapper ends the test at the first
        // round that fails.
        ASSERT_NO_FATAL_FAILURE(ExpectSortsAsTheReference(book, n, keys, round));
    }
}

// Names drawn from three characters, of every length from 0 to 20: names
// that agree far into their text and differ only at one byte anywhere, or
// only in length, so that every byte of the sort key decides some pair.
TEST_F(RecordTableTest, NamesOfASmallAlphabetSortByEveryByte) {
    std::mt19937 random(7129);
    const char alphabet[] = {'a', 'b', ' '};
    const SortOrder orders[] = {SortOrder::Ascending, SortOrder::Descending};
    for (int round = 0; round < 300; ++round) {
        velt::ResetRecordTable(book);
        // From 2 to 61 records, so there is always a pair to compare.
        const int n = static_cast<int>(random() % 60) + 2;
        for (int i = 0; i < n; ++i) {
            AddressRecord r;
            const std::size_t length = random() % 21;
            std::string name;
            for (std::size_t k = 0; k < length; ++k) name += alphabet[random() % 3];
            r.Name = name;
            r.RefCode = static_cast<std::uint16_t>(random() % 3);
            r.Information = std::to_string(i);
            AddRecord(book, r);
        }
        // Even rounds sort by name alone, so equal names must keep their order. Odd rounds let the
        // reference code, 0 to 2, settle those ties first.
        SortKeys keys{SortField::Name, orders[random() % 2],
                      round % 2 == 0 ? SortField::None : SortField::RefCode, orders[random() % 2]};
        ASSERT_NO_FATAL_FAILURE(ExpectSortsAsTheReference(book, n, keys, round));
    }
}

TEST_F(RecordTableTest, LargestFreeBlockIsTheMachinesGauge) {
    platform::SettableMemory gauge;
    gauge.free = 11999;
    // The gauge's figure is passed on as it is, neither rounded nor capped.
    EXPECT_EQ(velt::LargestFreeBlock(gauge), 11999u);
    gauge.free = 640 * 1024;
    EXPECT_EQ(velt::LargestFreeBlock(gauge), 640u * 1024);
}

TEST_F(RecordTableTest, ResetFreesEverything) {
    AddRecord(book, Named("a"));
    AddRecord(book, Named("b"));
    book.TaggedCount = 1;
    book.CurrentIndex = 2;
    // Called for its effect on the sort keys, so that the reset has something to clear.
    velt::OrderByPosition(book);
    velt::ResetRecordTable(book);
    EXPECT_EQ(book.RecordCount, 0);
    EXPECT_EQ(book.TaggedCount, 0);
    EXPECT_EQ(book.CurrentIndex, 1);
    EXPECT_FALSE(book.RecordTable[1]);
    EXPECT_FALSE(book.RecordTable[2]);
    EXPECT_EQ(book.SortSpec, SortKeys{});
}

}  // namespace

TEST(RecordMemory, EveryRecordOfTheTableIsOnTheMemoryAccount) {
    // Declared before the book, and so destroyed after it: the account is still there when the
    // book gives up its records.
    platform::MemoryAccount account;
    velt::AddressBook book(&account);
    // Later figures are taken relative to this one, so the test does not depend on what an empty
    // book holds.
    const std::size_t before = account.HeldBytes();
    velt::AddressRecord r;
    for (int slot = 1; slot <= 3; ++slot) velt::CreateRecord(book, r, slot);
    book.RecordCount = 3;
    EXPECT_EQ(account.HeldBytes(), before + 3 * velt::RecordFootprint);
    // Leaves a gap at slot 2 while the count stays 3. The reset below has to pass over the empty
    // slot and still release the other two records.
    velt::FreeRecord(book, 2);
    EXPECT_EQ(account.HeldBytes(), before + 2 * velt::RecordFootprint);
    velt::ResetRecordTable(book);
    EXPECT_EQ(account.HeldBytes(), before);
}

// The kept card lines of a side entry are on no account, however long: each
// book's account holds its records alone, from a record made outside any book,
// through one copied in from another book's record, a whole record assigned
// over another and lines moved from one book's record to the other's, to
// their going, when each account is back at nothing.
TEST(RecordMemory, KeptLinesAreOnNoAccountAndRecordsOnTheirBooks) {
    const std::string uid(36, 'u');
    platform::MemoryAccount account, otherAccount;
    velt::AddressBook book(&account), other(&otherAccount);

    velt::AddressRecord made;
    // About 4000 characters of lines, held outside the record's own block. If they were counted,
    // the exact figures below would be exceeded.
    made.Side.Assign(uid, std::string(4000, 'e') + "\n");
    velt::AppendRecord(book, std::move(made));
    // Builds a separate copy first and moves that in, so both books own a record of their own.
    velt::AppendRecord(other, velt::AddressRecord(*book.RecordTable[1]));
    velt::AppendRecord(other, velt::AddressRecord());
    // One footprint exactly: a record built outside any book is charged once, to the book that
    // took it in.
    EXPECT_EQ(account.HeldBytes(), velt::RecordFootprint);
    EXPECT_EQ(otherAccount.HeldBytes(), 2 * velt::RecordFootprint);

    *other.RecordTable[2] = *book.RecordTable[1];
    book.RecordTable[1]->Side.Assign(uid, std::string(8000, 'x') + "\n");
    // The lines pass from a record of one book to a record of the other, and neither account
    // changes, as no record was made or freed.
    other.RecordTable[1]->Side = std::move(book.RecordTable[1]->Side);
    EXPECT_EQ(account.HeldBytes(), velt::RecordFootprint);
    EXPECT_EQ(otherAccount.HeldBytes(), 2 * velt::RecordFootprint);

    velt::FreeRecord(other, 2);
    // FreeRecord has emptied the last slot but not lowered the count, so the test does it.
    other.RecordCount = 1;
    EXPECT_EQ(otherAccount.HeldBytes(), velt::RecordFootprint);
    velt::ResetRecordTable(book);
    velt::ResetRecordTable(other);
    // Back at nothing, so the moves and copies above left no charge behind on either account.
    EXPECT_EQ(account.HeldBytes(), 0u);
    EXPECT_EQ(otherAccount.HeldBytes(), 0u);
}
