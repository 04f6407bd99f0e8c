// The codes that the program's menu picks hand to the despatcher, by name, and
// the help page of each.
#pragma once

#include <cstdint>
#include <optional>

namespace velt {

// The numbers are those the menus have always carried; a pick that opens a
// submenu has a code too, for its help page, but never reaches the despatcher.
enum class PickCode : std::uint16_t {
    None = 0,  // a separator
    // Main menu.
    EditMenu = 1,
    PrintMenu = 2,
    Sort = 3,
    Backup = 4,
    Configuration = 5,
    Quit = 6,
    Search = 70,
    Export = 100,
    // Edit menu.
    AddRecord = 7,
    ModifyRecord = 8,
    DeleteMenu = 9,
    TagMenu = 10,
    UntagMenu = 11,
    // Print menu.
    PrintAll = 12,
    PrintTagged = 13,
    PrintCurrent = 14,
    // Delete, tag and un-tag menus.
    DeleteAll = 28,
    DeleteTagged = 29,
    DeleteCurrent = 30,
    TagAll = 31,
    TagCurrent = 32,
    UntagAll = 33,
    UntagCurrent = 34,
    // Sort menus.
    SortField1Menu = 40,
    SortField2Menu = 41,
    SortDatabase = 42,
    Sort1Name = 50,
    Sort1RefCode = 51,
    Sort1Birthdate = 52,
    Sort1WeddingAnv = 53,
    Sort1Ascending = 54,
    Sort1Descending = 55,
    Sort1Reset = 56,
    Sort2Name = 60,
    Sort2RefCode = 61,
    Sort2Birthdate = 62,
    Sort2WeddingAnv = 63,
    Sort2Ascending = 64,
    Sort2Descending = 65,
    Sort2Reset = 66,
    Sort2None = 67,
    // Search menus.
    SearchFieldMenu = 71,
    SearchString = 72,
    DoSearch = 73,
    SearchName = 74,
    SearchAddress = 75,
    SearchDistrict = 76,
    SearchCity = 77,
    SearchCounty = 78,
    SearchPostCode = 79,
    SearchTelephone = 80,
    SearchBirthdate = 81,
    SearchWedding = 82,
    SearchInfo = 83,
    SearchRefCode = 84,
    // Export menus.
    ExportDataMenu = 101,
    FileFormatMenu = 102,
    DoExport = 103,
    ExportAll = 104,
    ExportTagged = 105,
    FormatComma = 106,
    FormatLine = 107,
    FormatPcFile = 108,
};

// The help page that F1 shows while the pick is highlighted; none for a code
// no pick carries.
std::optional<std::uint16_t> HelpPageOf(PickCode code);

}  // namespace velt
