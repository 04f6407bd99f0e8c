// The search state, kept for the whole run and never saved, and the matching
// of one record against it: a text anywhere in a text field, a date or a
// range of dates, a reference number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/record_fields.h"
#include "model/record_table.h"
#include "values/dates.h"

namespace velt {

constexpr int SearchFieldCount = static_cast<int>(SearchFieldOrder.size());
constexpr std::size_t SearchTextWidth = 40;

// What the Search command looks for, chosen in its menus and prompts and
// kept for the session, never saved: Name, an empty text and no dates at the
// start.
struct SearchChoice {
    // The field searched, its pick in the search field menu (SearchFieldOrder).
    int SearchField = 1;
    std::string SearchText;  // at most SearchTextWidth characters
    // First and last date of a date search (a DateTo of 0: none); DateFrom is
    // also the number a reference-code search looks for.
    std::uint16_t DateFrom = 0;
    std::uint16_t DateTo = 0;
};

enum class SearchKind { Text, Date, Number, None };
SearchKind KindOfSearchField(int field);

// The day and month of a date without its year, as a day of the year
// (1 to 366); 0 for no date. A date without a year is its own day and month.
values::DateNumber DayAndMonth(values::DateNumber date);

// Values below this have no year, as far as a date search is concerned.
constexpr std::uint16_t YearlessBelow = 1000;
bool DateMatches(values::DateNumber date, std::uint16_t from, std::uint16_t to);

// One search, prepared once and applied to each record without allocating.
class SearchMatcher {
  public:
    SearchMatcher(int field, std::string_view text, std::uint16_t from, std::uint16_t to);
    explicit SearchMatcher(const SearchChoice& choice);

    bool Matches(const AddressRecord& record) const;

  private:
    bool TextMatches(std::string_view fieldText) const;

    SearchKind kind_;  // None: no field, which nothing matches
    // The field's text, or its date or number, taken from the field once.
    std::string_view (*text_)(const AddressRecord&) = nullptr;
    std::uint16_t AddressRecord::*number_ = nullptr;
    std::array<char, SearchTextWidth> needle_{};  // upper-cased
    std::size_t needleLength_ = 0;
    std::uint16_t from_, to_;
};

// Tags every record of slots 1 to RecordCount that matches the choice; a
// record that does not match keeps its mark. TaggedCount grows by the records
// that were not tagged before; that number is returned.
int TagMatchingRecords(AddressBook& book, const SearchChoice& choice);

}  // namespace velt
