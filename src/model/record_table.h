// The record store: every address entry in memory, in the order the user
// sees, saves, prints and exports them, and the ordering of that table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fixed_text.h"
#include "model/side_entry.h"
#include "platform/memory.h"
#include "values/dates.h"

namespace velt {

constexpr int MaxRecords = 1000;
// Given to records about to be removed, so that ordering by position moves
// them behind every record whose position is a slot number.
constexpr std::uint16_t DeletedPosition = MaxRecords + 1;

// Widths of the text fields; a text is cut to its width when it is stored.
constexpr std::size_t NameWidth = 40;
constexpr std::size_t AddressWidth = 40;
constexpr std::size_t DistrictWidth = 40;
constexpr std::size_t CityWidth = 40;
constexpr std::size_t CountyWidth = 40;
constexpr std::size_t PostCodeWidth = 10;
constexpr std::size_t TelephoneWidth = 20;
constexpr std::size_t InformationWidth = 100;

// The account a record of a table is noted on, none for a record outside a
// table. A copy is on no account, and an assignment keeps the record's own:
// only the table notes its records.
class RecordAccount {
  public:
    RecordAccount() = default;
    RecordAccount(const RecordAccount&) {}
    RecordAccount& operator=(const RecordAccount&) { return *this; }
    platform::MemoryAccount* Get() const { return account_; }
    void Set(platform::MemoryAccount* account) { account_ = account; }
    // No part of what a record holds.
    bool operator==(const RecordAccount&) const { return true; }

  private:
    platform::MemoryAccount* account_ = nullptr;
};

// The texts are held inside the record at their widths, so a record is one
// block of memory however long its texts are; only its side entry (identity
// and kept card lines) may hold more, which the memory account does not count.
struct AddressRecord {
    FixedText<NameWidth> Name;
    FixedText<AddressWidth> Address;
    FixedText<DistrictWidth> District;
    FixedText<CityWidth> City;
    FixedText<CountyWidth> County;
    FixedText<PostCodeWidth> PostCode;
    FixedText<TelephoneWidth> Telephone;
    values::DateNumber Birthdate = 0;
    values::DateNumber WeddingAnv = 0;
    std::uint16_t RefCode = 0;
    FixedText<InformationWidth> Information;
    std::uint8_t Tagged = 0;     // 1 tagged, 0 not
    std::uint16_t Position = 0;  // between operations, the slot that holds the record
    SideEntry Side;              // no part of the data and index files, nor of equality
    RecordAccount NotedOn;
    bool operator==(const AddressRecord&) const = default;
};

// Puts text into field, cut to width.
template <std::size_t N>
void StoreText(FixedText<N>& field, std::string_view text, std::size_t width) {
    field.assign(text.substr(0, width));
}
// Cuts every text of the record to its width.
void CutToWidths(AddressRecord& record);

// Frees a record of the table and takes it off the memory account.
struct RecordDeleter {
    void operator()(AddressRecord* record) const;
};
using RecordRef = std::unique_ptr<AddressRecord, RecordDeleter>;

// What one record of the table is counted as holding: the record, whose
// texts are inside it (its side entry's lines beyond it are not counted).
constexpr std::size_t RecordFootprint = sizeof(AddressRecord);

// Slots 1 to Capacity(), each empty or owning one record. Reordering moves the
// references between slots and never copies a record.
class RecordSlots {
  public:
    explicit RecordSlots(int capacity = MaxRecords);

    // Slot 1 to Capacity(); any other number is a programming error and throws
    // std::out_of_range.
    RecordRef& operator[](int slot);
    const RecordRef& operator[](int slot) const;
    int Capacity() const { return capacity_; }

    // Frees every record and gives the table a new number of slots. The
    // program's table always has MaxRecords; benchmarks build larger ones.
    void Resize(int capacity);

    // Slots first to last, contiguous, for the ordering.
    RecordRef* Data() { return slots_.data(); }
    const RecordRef* Data() const { return slots_.data(); }

  private:
    int capacity_;
    std::vector<RecordRef> slots_;  // slot i is slots_[i - 1]
};

enum class SortField : std::uint8_t { None, Name, RefCode, Birthdate, WeddingAnv, Position };
enum class SortOrder : std::uint8_t { Ascending, Descending };

struct SortKeys {
    SortField Field1 = SortField::None;  // None: not set yet, and SortRecords does nothing
    SortOrder Order1 = SortOrder::Ascending;
    SortField Field2 = SortField::None;  // only Name, RefCode, Birthdate and WeddingAnv count
    SortOrder Order2 = SortOrder::Ascending;
    bool operator==(const SortKeys&) const = default;
};

// What the ordering moves: a reference with its keys beside it, so that
// comparisons seldom visit the record (record_table.cpp fills it).
struct SortItem {
    std::uint64_t key1;
    std::uint64_t key2;
    const char* name;
    std::uint32_t nameLength;
    std::uint32_t second;  // the second key when the first is the name
    AddressRecord* record;
};

// One address book: the record table, its counts, the record under the
// cursor and the order last chosen. Loading, the commands and the converter
// change it through the functions below; each session and each converter run
// holds its own.
struct AddressBook {
    AddressBook() = default;
    // Its records noted on the account, as long as they are in the table;
    // none notes them nowhere.
    explicit AddressBook(platform::MemoryAccount* account) : memoryAccount(account) {}

    platform::MemoryAccount* memoryAccount = nullptr;
    RecordSlots RecordTable{MaxRecords};
    int RecordCount = 0;   // filled slots: 1 to RecordCount
    int TaggedCount = 0;   // records with Tagged = 1; kept by the tagging and deleting commands
    int CurrentIndex = 1;  // slot under the cursor of the main screen; 1 when the table is empty
    SortKeys SortSpec;
    // Kept between sorts so that ordering allocates only when the table first
    // grows to a size it has not had.
    std::vector<SortItem> sortItems;
    std::vector<SortItem> sortBuffer;
};

enum class Comparison : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

// Names by unsigned character codes, a text that begins the other being Less;
// the numbers and dates as unsigned 16-bit values. None compares Equal.
Comparison CompareRecords(const AddressRecord& a, const AddressRecord& b, SortField field);
Comparison CompareRecords(const AddressBook& book, int slotA, int slotB, SortField field);

// A copy of every field of source, Tagged and Position included, into the
// empty slot. RecordCount is the caller's to raise.
void CreateRecord(AddressBook& book, const AddressRecord& source, int slot);
void CreateRecord(AddressBook& book, AddressRecord&& source, int slot);
// A blank record in the empty slot, made there to be filled in: the loader's
// way, which copies no record.
AddressRecord& CreateBlankRecord(AddressBook& book, int slot);
// Releases the slot's record. RecordCount is the caller's to lower.
void FreeRecord(AddressBook& book, int slot);
// The record in the slot after the last, counted in RecordCount (and in
// TaggedCount when it is tagged); its Position stays as given. Answers the
// slot; a full table is a programming error and throws std::out_of_range.
int AppendRecord(AddressBook& book, AddressRecord&& record);

// Position = slot number for slots 1 to RecordCount.
void RenumberPositions(AddressBook& book);
// Sets SortSpec to Position ascending without a second key and sorts.
void OrderByPosition(AddressBook& book);
// Orders slots 1 to RecordCount by SortSpec, stably: records equal on both
// keys keep their order. Exchanges references only and allocates nothing
// beyond the buffers the book keeps for the next call.
void SortRecords(AddressBook& book);

// The largest block one more allocation could still obtain, in bytes, as the
// machine's gauge reads it.
std::size_t LargestFreeBlock(const platform::Memory& gauge);

// Frees every record and sets the start-up values: RecordCount and
// TaggedCount 0, CurrentIndex 1, SortSpec not set.
void ResetRecordTable(AddressBook& book);

}  // namespace velt
