// Records put into the table as the program keeps it. Header-only, so that a
// tool run by the tests, which does not link the test library, fills its
// tables the same way.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/record_table.h"

namespace testing_support {

// A record that has nothing but its name.
inline velt::AddressRecord Named(std::string name) {
    velt::AddressRecord r;
    r.Name = std::move(name);
    return r;
}

// A copy of the record in the slot after the last one, counted in RecordCount
// and, when it is tagged, in TaggedCount; its Position stays as given.
// Returns the slot.
inline int AddRecord(velt::AddressBook& book, velt::AddressRecord record) {
    return velt::AppendRecord(book, std::move(record));
}

// The table emptied, then the records in their order, each positioned at its
// slot.
inline void FillTable(velt::AddressBook& book, const std::vector<velt::AddressRecord>& records) {
    velt::ResetRecordTable(book);
    for (const velt::AddressRecord& r : records) AddRecord(book, r);
    velt::RenumberPositions(book);
}

}  // namespace testing_support
