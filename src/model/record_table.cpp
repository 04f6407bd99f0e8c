#include "model/record_table.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "model/record_fields.h"
#include "platform/memory.h"
#include "platform/program_exit.h"

namespace velt {

void CutToWidths(AddressRecord& r) {
    // Each field's capacity is its width, so this holds already; the check
    // costs nothing and keeps the rule in one place should the two differ.
    ForEachField([&](auto i) {
        constexpr const RecordField& field = RecordFields[i];
        if constexpr (field.kind == FieldKind::Text) {
            std::string_view text = field.text(r);
            if (text.size() > field.width) field.storeText(r, text.substr(0, field.width));
        }
    });
}

RecordSlots::RecordSlots(int capacity) : capacity_(capacity), slots_(capacity) {}

RecordRef& RecordSlots::operator[](int slot) {
    if (slot < 1 || slot > capacity_) throw std::out_of_range("record slot out of range");
    return slots_[static_cast<std::size_t>(slot - 1)];
}

const RecordRef& RecordSlots::operator[](int slot) const {
    if (slot < 1 || slot > capacity_) throw std::out_of_range("record slot out of range");
    return slots_[static_cast<std::size_t>(slot - 1)];
}

void RecordDeleter::operator()(AddressRecord* record) const {
    platform::MemoryAccount* account = record->NotedOn.Get();
    delete record;
    if (account) account->NoteReleased(RecordFootprint);
}

void RecordSlots::Resize(int capacity) {
    slots_.clear();
    slots_.resize(static_cast<std::size_t>(capacity));
    capacity_ = capacity;
}

namespace {

template <typename T>
Comparison Compare(T a, T b) {
    return a < b ? Comparison::Less : (b < a ? Comparison::Greater : Comparison::Equal);
}

bool IsSecondKey(SortField f) {
    return f == SortField::Name || f == SortField::RefCode || f == SortField::Birthdate ||
           f == SortField::WeddingAnv;
}

// A sort item's number key is held whole; a name by its first sixteen bytes,
// zero-filled, which order names correctly wherever they differ (a name that
// ends first is the smaller), and by a pointer to its text for the rest. A
// descending key is held inverted, so that the smaller value always comes
// first.

bool IsNumberKey(SortField f) {
    return f != SortField::Name && f != SortField::None;
}

std::uint16_t NumberKey(const AddressRecord& r, SortField f) {
    switch (f) {
        case SortField::RefCode:
            return r.RefCode;
        case SortField::Birthdate:
            return r.Birthdate;
        case SortField::WeddingAnv:
            return r.WeddingAnv;
        case SortField::Position:
            return r.Position;
        default:
            return 0;
    }
}

std::uint64_t NameBytes(std::string_view name, std::size_t from) {
    std::uint64_t k = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        k = (k << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return k;
}

std::uint64_t Directed(std::uint64_t k, SortOrder order, std::uint64_t all = ~0ull) {
    return order == SortOrder::Ascending ? k : all - k;
}

// The exchange rule on items: the item after `first` goes before it.
struct ItemOrder {
    SortKeys keys;
    bool useSecond;
    bool nameFirst;  // key1 and key2 hold bytes 0-15 of the name, `second` the second key

    static int Names(const SortItem& a, const SortItem& b) {
        return std::string_view(a.name, a.nameLength)
            .compare(std::string_view(b.name, b.nameLength));
    }

    bool operator()(const SortItem& first, const SortItem& second) const {
        if (first.key1 != second.key1) return second.key1 < first.key1;
        if (nameFirst) {
            if (first.key2 != second.key2) return second.key2 < first.key2;
            int c = Names(first, second);
            if (c != 0) return keys.Order1 == SortOrder::Ascending ? c > 0 : c < 0;
            // Equal names: the second key decides, and a name as second key
            // ties again.
            return second.second < first.second;
        }
        // The first key is a number, and equal.
        if (first.key2 != second.key2) return second.key2 < first.key2;
        if (!useSecond || keys.Field2 != SortField::Name) return false;
        int c = Names(first, second);
        return keys.Order2 == SortOrder::Ascending ? c > 0 : c < 0;
    }
};

SortItem MakeItem(AddressRecord* r, const ItemOrder& order) {
    const SortKeys& keys = order.keys;
    SortItem item{0, 0, r->Name.data(), static_cast<std::uint32_t>(r->Name.size()), 0, r};
    if (order.nameFirst) {
        item.key1 = Directed(NameBytes(r->Name, 0), keys.Order1);
        item.key2 = Directed(NameBytes(r->Name, 8), keys.Order1);
        if (order.useSecond && IsNumberKey(keys.Field2)) {
            item.second = static_cast<std::uint32_t>(
                Directed(NumberKey(*r, keys.Field2), keys.Order2, 0xFFFF));
        }
        return item;
    }
    item.key1 = Directed(NumberKey(*r, keys.Field1), keys.Order1, 0xFFFF);
    if (!order.useSecond) return item;
    item.key2 = keys.Field2 == SortField::Name
                    ? Directed(NameBytes(r->Name, 0), keys.Order2)
                    : Directed(NumberKey(*r, keys.Field2), keys.Order2, 0xFFFF);
    return item;
}

constexpr std::size_t InsertionRun = 16;

void InsertionSort(SortItem* a, std::size_t n, const ItemOrder& outOfOrder) {
    for (std::size_t i = 1; i < n; ++i) {
        SortItem x = a[i];
        std::size_t j = i;
        while (j > 0 && outOfOrder(a[j - 1], x)) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
    }
}

// A stable merge: on a tie the left run's item comes first.
void Merge(const SortItem* left, std::size_t nl, const SortItem* right, std::size_t nr,
           SortItem* out, const ItemOrder& outOfOrder) {
    std::size_t i = 0, j = 0, k = 0;
    while (i < nl && j < nr) {
        if (outOfOrder(left[i], right[j])) {
            out[k++] = right[j++];
        } else {
            out[k++] = left[i++];
        }
    }
    while (i < nl) out[k++] = left[i++];
    while (j < nr) out[k++] = right[j++];
}

// Sorting stably by the exchange rule gives exactly the order that repeated
// passes of adjacent exchanges reach, in n log n comparisons instead of n².
void StableSort(SortItem* a, SortItem* buffer, std::size_t n, const ItemOrder& outOfOrder) {
    for (std::size_t i = 0; i < n; i += InsertionRun) {
        InsertionSort(a + i, std::min(InsertionRun, n - i), outOfOrder);
    }
    SortItem* src = a;
    SortItem* dst = buffer;
    for (std::size_t width = InsertionRun; width < n; width *= 2) {
        for (std::size_t i = 0; i < n; i += 2 * width) {
            std::size_t nl = std::min(width, n - i);
            std::size_t nr = std::min(width, n - i - nl);
            Merge(src + i, nl, src + i + nl, nr, dst + i, outOfOrder);
        }
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + n, a);
}

}  // namespace

Comparison CompareRecords(const AddressRecord& a, const AddressRecord& b, SortField field) {
    switch (field) {
        case SortField::Name: {
            // std::string compares char as unsigned char, and a text that
            // begins the other is the smaller: just the rule for names.
            int c = a.Name.compare(b.Name);
            return c < 0 ? Comparison::Less : (c > 0 ? Comparison::Greater : Comparison::Equal);
        }
        case SortField::RefCode:
            return Compare(a.RefCode, b.RefCode);
        case SortField::Birthdate:
            return Compare(a.Birthdate, b.Birthdate);
        case SortField::WeddingAnv:
            return Compare(a.WeddingAnv, b.WeddingAnv);
        case SortField::Position:
            return Compare(a.Position, b.Position);
        case SortField::None:
            break;
    }
    return Comparison::Equal;
}

Comparison CompareRecords(const AddressBook& book, int slotA, int slotB, SortField field) {
    return CompareRecords(*book.RecordTable[slotA], *book.RecordTable[slotB], field);
}

namespace {

template <typename... From>
RecordRef NewRecord(platform::MemoryAccount* account, From&&... source) {
    try {
        RecordRef record(new AddressRecord(std::forward<From>(source)...));
        record->NotedOn.Set(account);
        if (account) account->NoteAllocated(RecordFootprint);
        CutToWidths(*record);
        return record;
    } catch (const std::bad_alloc&) {
        // The memory check keeps this from happening; if it does all the
        // same, end the way a DOS program whose heap ran out does.
        throw platform::ProgramExit{203, {"Runtime error 203: heap overflow"}};
    }
}

void PlaceRecord(AddressBook& book, RecordRef record, int slot) {
    RecordRef& target = book.RecordTable[slot];
    if (target) throw std::logic_error("CreateRecord into a slot that holds a record");
    target = std::move(record);
}

}  // namespace

void CreateRecord(AddressBook& book, const AddressRecord& source, int slot) {
    AddressRecord copy = source;
    PlaceRecord(book, NewRecord(book.memoryAccount, std::move(copy)), slot);
}

void CreateRecord(AddressBook& book, AddressRecord&& source, int slot) {
    PlaceRecord(book, NewRecord(book.memoryAccount, std::move(source)), slot);
}

AddressRecord& CreateBlankRecord(AddressBook& book, int slot) {
    RecordRef& target = book.RecordTable[slot];
    PlaceRecord(book, NewRecord(book.memoryAccount), slot);
    return *target;
}

void FreeRecord(AddressBook& book, int slot) {
    book.RecordTable[slot].reset();
}

int AppendRecord(AddressBook& book, AddressRecord&& record) {
    const int slot = book.RecordCount + 1;
    const bool tagged = record.Tagged != 0;
    CreateRecord(book, std::move(record), slot);
    book.RecordCount = slot;
    if (tagged) ++book.TaggedCount;
    return slot;
}

void RenumberPositions(AddressBook& book) {
    RecordRef* slots = book.RecordTable.Data();
    int count = std::min(book.RecordCount, book.RecordTable.Capacity());
    for (int i = 0; i < count; ++i) {
        if (slots[i]) slots[i]->Position = static_cast<std::uint16_t>(i + 1);
    }
}

void OrderByPosition(AddressBook& book) {
    book.SortSpec =
        SortKeys{SortField::Position, SortOrder::Ascending, SortField::None, SortOrder::Ascending};
    SortRecords(book);
}

void SortRecords(AddressBook& book) {
    const SortKeys& keys = book.SortSpec;
    std::size_t n =
        static_cast<std::size_t>(std::clamp(book.RecordCount, 0, book.RecordTable.Capacity()));
    if (n < 2) return;
    const bool useSecond = IsSecondKey(keys.Field2);
    if (keys.Field1 == SortField::None && !useSecond) return;
    ItemOrder order{keys, useSecond, keys.Field1 == SortField::Name};
    if (keys.Field1 == SortField::None) {
        // No first key: every record ties on it and the second decides, as
        // in the exchange rule.
        order.keys.Field1 = keys.Field2;
        order.keys.Order1 = keys.Order2;
        order.keys.Field2 = SortField::None;
        order.useSecond = false;
        order.nameFirst = keys.Field2 == SortField::Name;
    }

    RecordRef* slots = book.RecordTable.Data();
    std::vector<SortItem>& sortItems = book.sortItems;
    std::vector<SortItem>& sortBuffer = book.sortBuffer;
    if (sortItems.size() < n) {
        sortItems.resize(n);
        sortBuffer.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Slots 1 to RecordCount are never empty; should one be, nothing
        // moves rather than an empty slot be read.
        if (!slots[i]) return;
        sortItems[i] = MakeItem(slots[i].get(), order);
    }
    StableSort(sortItems.data(), sortBuffer.data(), n, order);
    // The references move back into the slots in their new order; ownership
    // of each record passes from one slot to another, nothing is copied.
    for (std::size_t i = 0; i < n; ++i) (void)slots[i].release();
    for (std::size_t i = 0; i < n; ++i) slots[i].reset(sortItems[i].record);
}

std::size_t LargestFreeBlock(const platform::Memory& gauge) {
    return gauge.LargestFreeBlock();
}

void ResetRecordTable(AddressBook& book) {
    book.RecordTable.Resize(MaxRecords);
    book.RecordCount = 0;
    book.TaggedCount = 0;
    book.CurrentIndex = 1;
    book.SortSpec = SortKeys{};
}

}  // namespace velt
