#include "exchange/icalendar.h"

#include <cstdint>
#include <cstdio>

#include "exchange/vcard.h"

namespace exchange {
namespace {

// An event's UID is its record's identity and the kind of the date, the
// same across sorts, deletes, imports and runs. A contact without an
// identity keeps its UID from one export to the next as long as the address
// and its date stay the same; the place in the export tells two identical
// addresses apart.
std::string Uid(const Contact& c, std::string_view kind, std::size_t place) {
    if (!c.uid.empty()) return c.uid + "-" + std::string(kind) + "@velt-convert";
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](std::string_view s) {
        for (char ch : s) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ull;
        }
        h ^= 0xFF;
        h *= 1099511628211ull;
    };
    mix(c.name);
    mix(kind);
    mix(kind == "birthday" ? c.birthday : c.anniversary);
    char text[64];
    std::snprintf(text, sizeof text, "%016llx-%zu-%.*s@velt-convert",
                  static_cast<unsigned long long>(h), place, static_cast<int>(kind.size()),
                  kind.data());
    return text;
}

void Put(std::string& out, std::string_view line) {
    out += vcard::Fold(line);
}

}  // namespace

std::string WriteICalendar(const std::vector<Contact>& contacts, std::time_t stamp) {
    std::tm utc{};
    gmtime_r(&stamp, &utc);
    char dtstamp[32];
    std::strftime(dtstamp, sizeof dtstamp, "%Y%m%dT%H%M%SZ", &utc);

    std::string out;
    out.reserve(contacts.size() * 500 + 200);
    out +=
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Veltaro//velt-convert//EN\r\n"
        "CALSCALE:GREGORIAN\r\n";
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        const struct {
            std::string_view kind;
            const std::string& date;
            std::string_view title;
        } events[] = {{"birthday", c.birthday, "Birthday: "},
                      {"anniversary", c.anniversary, "Wedding anniversary: "}};
        for (const auto& e : events) {
            CalendarDate d;
            if (e.date.empty() || !ParseDate(e.date, d)) continue;
            if (d.year == 0) d.year = 2000;
            out += "BEGIN:VEVENT\r\n";
            Put(out, "UID:" + Uid(c, e.kind, i + 1));
            Put(out, std::string("DTSTAMP:") + dtstamp);
            Put(out, "DTSTART;VALUE=DATE:" + FormatDate(d, false));
            // RFC 5545 skips a yearly 29 February in the years without one:
            // the last day of February is the day in every year.
            Put(out, d.month == 2 && d.day == 29 ? "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1"
                                                 : "RRULE:FREQ=YEARLY");
            Put(out, "SUMMARY:" + vcard::Escape(std::string(e.title) + c.name));
            Put(out, "TRANSP:TRANSPARENT");
            out += "END:VEVENT\r\n";
        }
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace exchange
