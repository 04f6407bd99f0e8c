// iCalendar (RFC 5545), written only: a yearly all-day event for every
// birthday and wedding anniversary, so that a calendar program reminds the
// user of them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "exchange/contact.h"

namespace exchange {

// One VCALENDAR with an event per date of the contacts; stamp is the time
// the events are written (their DTSTAMP). A date without a year starts in
// 2000, a leap year, so that 29 February has a first day too.
std::string WriteICalendar(const std::vector<Contact>& contacts, std::time_t stamp);

}  // namespace exchange
