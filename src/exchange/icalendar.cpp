/*
 * Writes a calendar with up to two yearly events for each contact, one for each date that
 * ParseDate understands. Each property goes through Put, which folds it, and names are escaped
 * before that, so the fold counts the bytes that are really written.
 */
#include "exchange/icalendar.h"

#include <cstdint>
#include <cstdio>

#include "exchange/vcard.h"

namespace exchange {
namespace {

// Events keep their UID from one export to the next as long as the address
// and its date stay the same, so a calendar that imports again can match
// them; the place in the export tells two identical addresses apart.
std::string Uid(const Contact& c, std::string_view kind, std::size_t place) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](std::string_view s) {
        for (char ch : s) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ull;
        }
        // Ends each text with a byte that UTF-8 does not use, so that "ab" and "c" do not mix like
        // "a" and "bc".
        h ^= 0xFF;
        h *= 1099511628211ull;
    };
    mix(c.name);
    mix(kind);
    mix(kind == "birthday" ? c.birthday : c.anniversary);
    char text[64];
    // At most 16 + 1 + 20 + 1 + 11 + 13 = 62 characters, so 64 bytes hold it; a longer kind needs
    // a larger buffer.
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
            // A date that cannot be read gives no event, and the export goes on.
            if (e.date.empty() || !ParseDate(e.date, d)) continue;
            // Changes the copy only: Uid still hashes the contact's own text.
            if (d.year == 0) d.year = 2000;
            out += "BEGIN:VEVENT\r\n";
            Put(out, "UID:" + Uid(c, e.kind, i + 1));
            Put(out, std::string("DTSTAMP:") + dtstamp);
            Put(out, "DTSTART;VALUE=DATE:" + FormatDate(d, false));
            Put(out, "RRULE:FREQ=YEARLY");
            Put(out, "SUMMARY:" + vcard::Escape(std::string(e.title) + c.name));
            Put(out, "TRANSP:TRANSPARENT");
            out += "END:VEVENT\r\n";
        }
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace exchange
