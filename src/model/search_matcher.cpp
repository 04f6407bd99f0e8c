#include "model/search_matcher.h"

#include <algorithm>

#include "values/text.h"

namespace velt {

namespace {

// Days before each month in a 366-day year.
constexpr int DaysBefore[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

}  // namespace

SearchKind KindOfSearchField(int field) {
    const RecordField* f = SearchFieldAt(field);
    if (!f) return SearchKind::None;
    switch (f->kind) {
        case FieldKind::Text:
            return SearchKind::Text;
        case FieldKind::Date:
            return SearchKind::Date;
        case FieldKind::Number:
            return SearchKind::Number;
    }
    return SearchKind::None;
}

values::DateNumber DayAndMonth(values::DateNumber date) {
    if (date <= 366) return date;
    // The day and month of the date's "DD/MM/YY" text, found the way that
    // text is made, without writing it out for every record searched.
    const long t = 4L * date - 233;
    const long r = ((t % 1461) / 4) * 5 + 2;
    const long m = r / 153;
    const long day = (r % 153) / 5 + 1;
    const long month = m < 10 ? m + 3 : m - 9;
    return static_cast<values::DateNumber>(day + DaysBefore[month - 1]);
}

bool DateMatches(values::DateNumber date, std::uint16_t from, std::uint16_t to) {
    const bool yearless = from < YearlessBelow && (to == 0 || to < YearlessBelow);
    const std::uint16_t value = yearless ? DayAndMonth(date) : date;
    if (to == 0) return value == from;
    return from <= value && value <= to;
}

SearchMatcher::SearchMatcher(int field, std::string_view text, std::uint16_t from, std::uint16_t to)
    : kind_(KindOfSearchField(field)), from_(from), to_(to) {
    if (const RecordField* f = SearchFieldAt(field)) {
        text_ = f->text;
        number_ = f->number;
    }
    needleLength_ = std::min(text.size(), needle_.size());
    // The program's upper case, accented letters included, so that a city
    // typed in small letters finds the one its field stored in capitals.
    std::transform(text.begin(), text.begin() + static_cast<long>(needleLength_), needle_.begin(),
                   values::UpperChar);
}

SearchMatcher::SearchMatcher(const SearchChoice& choice)
    : SearchMatcher(choice.SearchField, choice.SearchText, choice.DateFrom, choice.DateTo) {}

bool SearchMatcher::TextMatches(std::string_view fieldText) const {
    // An empty field never matches, not even an empty search text.
    if (fieldText.empty()) return false;
    if (needleLength_ == 0) return true;
    // Texts are never longer than 255 characters.
    std::array<char, 256> upper;
    const std::size_t n = std::min(fieldText.size(), upper.size());
    std::transform(fieldText.begin(), fieldText.begin() + static_cast<long>(n), upper.begin(),
                   values::UpperChar);
    return std::string_view(upper.data(), n)
               .find(std::string_view(needle_.data(), needleLength_)) != std::string_view::npos;
}

bool SearchMatcher::Matches(const AddressRecord& record) const {
    switch (kind_) {
        case SearchKind::Text:
            return TextMatches(text_(record));
        case SearchKind::Date:
            return DateMatches(record.*number_, from_, to_);
        case SearchKind::Number:
            return record.*number_ == from_;
        case SearchKind::None:
            break;
    }
    return false;
}

int TagMatchingRecords(AddressBook& book, const SearchChoice& choice) {
    const SearchMatcher matcher(choice);
    // The slots and their count are read once: a tag written through a
    // record could otherwise be taken to change them.
    const RecordRef* slots = book.RecordTable.Data();
    const int count = std::min(book.RecordCount, book.RecordTable.Capacity());
    int added = 0;
    for (int i = 0; i < count; ++i) {
        AddressRecord* record = slots[i].get();
        if (record == nullptr || !matcher.Matches(*record)) continue;
        if (record->Tagged != 1) ++added;
        record->Tagged = 1;
    }
    book.TaggedCount += added;
    return added;
}

}  // namespace velt
