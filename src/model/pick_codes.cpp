/*
 * Finds the help page for a menu pick by walking one fixed table of codes and pages. The table
 * holds no state and is the only link between the two numberings, which run independently: Search
 * has code 70 but page 4. Picks that share a page each have a row of their own.
 */
#include "model/pick_codes.h"

namespace velt {

namespace {

struct PickPage {
    PickCode code;
    std::uint16_t page;
};

// Grouped by page, 1 to 33, not by code. Each code but None stands here exactly once. A new
// PickCode needs a row too: the compiler does not miss it, and its pick would simply have no page.
constexpr PickPage PickPages[] = {
    {PickCode::EditMenu, 1},
    {PickCode::PrintMenu, 2},
    {PickCode::Sort, 3},
    {PickCode::Search, 4},
    {PickCode::Export, 5},
    {PickCode::Backup, 6},
    {PickCode::Configuration, 7},
    {PickCode::Quit, 8},
    {PickCode::AddRecord, 9},
    {PickCode::ModifyRecord, 9},
    {PickCode::DeleteMenu, 9},
    {PickCode::TagMenu, 9},
    {PickCode::UntagMenu, 9},
    {PickCode::PrintAll, 10},
    {PickCode::PrintTagged, 10},
    {PickCode::PrintCurrent, 10},
    {PickCode::DeleteAll, 11},
    {PickCode::DeleteTagged, 11},
    {PickCode::DeleteCurrent, 11},
    {PickCode::TagAll, 12},
    {PickCode::TagCurrent, 12},
    {PickCode::UntagAll, 13},
    {PickCode::UntagCurrent, 13},
    {PickCode::SortField1Menu, 14},
    {PickCode::SortField2Menu, 15},
    {PickCode::SortDatabase, 16},
    {PickCode::Sort1Name, 17},
    {PickCode::Sort1RefCode, 17},
    {PickCode::Sort1Birthdate, 17},
    {PickCode::Sort1WeddingAnv, 17},
    {PickCode::Sort1Ascending, 18},
    {PickCode::Sort1Descending, 18},
    {PickCode::Sort1Reset, 19},
    {PickCode::Sort2Name, 20},
    {PickCode::Sort2RefCode, 20},
    {PickCode::Sort2Birthdate, 20},
    {PickCode::Sort2WeddingAnv, 20},
    {PickCode::Sort2None, 20},
    {PickCode::Sort2Ascending, 21},
    {PickCode::Sort2Descending, 21},
    {PickCode::Sort2Reset, 22},
    {PickCode::SearchFieldMenu, 23},
    {PickCode::SearchString, 24},
    {PickCode::DoSearch, 25},
    {PickCode::SearchName, 26},
    {PickCode::SearchAddress, 26},
    {PickCode::SearchDistrict, 26},
    {PickCode::SearchCity, 26},
    {PickCode::SearchCounty, 26},
    {PickCode::SearchPostCode, 26},
    {PickCode::SearchTelephone, 26},
    {PickCode::SearchBirthdate, 26},
    {PickCode::SearchWedding, 26},
    {PickCode::SearchInfo, 26},
    {PickCode::SearchRefCode, 26},
    {PickCode::ExportDataMenu, 27},
    {PickCode::FileFormatMenu, 28},
    {PickCode::DoExport, 29},
    {PickCode::ExportAll, 30},
    {PickCode::ExportTagged, 30},
    {PickCode::FormatComma, 31},
    {PickCode::FormatLine, 32},
    {PickCode::FormatPcFile, 33},
};

}  // namespace

// A linear search, so the order of the rows does not matter as long as no code is repeated; of two
// rows with one code the first would win. ModifyRecord gives 9, while None, having no row, gives
// nullopt, which the caller must tell from a page number.
std::optional<std::uint16_t> HelpPageOf(PickCode code) {
    for (const PickPage& p : PickPages) {
        if (p.code == code) return p.page;
    }
    return std::nullopt;
}

}  // namespace velt
