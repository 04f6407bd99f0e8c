// The number of the help page that F1 shows, 1 to 37.
#pragma once

#include <cstdint>

namespace velt {

extern std::uint16_t HelpContext;

namespace help {
constexpr std::uint16_t MainScreen = 34;
constexpr std::uint16_t EditMenuEmpty = 35;  // replaces the Edit menu's page with no records
constexpr std::uint16_t RecordEditor = 36;
constexpr std::uint16_t Configuration = 37;
}  // namespace help

}  // namespace velt
