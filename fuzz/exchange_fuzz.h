// What the readers' fuzz targets share: any bytes through a reader must end
// in contacts or in an InputError with a line and a message, and every
// contact must become a record within its widths with a report line for
// each change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/formats.h"
#include "model/database_files.h"

namespace fuzzing {

inline void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reader: %s\n", what);
        std::abort();
    }
}

// The contacts of the bytes, or none after a well-formed error.
inline std::vector<exchange::Contact> ReadAny(exchange::Format format, const std::uint8_t* data,
                                              std::size_t size,
                                              const std::vector<std::string>& columns = {}) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<exchange::Contact> contacts;
    try {
        contacts = exchange::ReadContacts(format, bytes, columns);
        // Read again as the import reads: the sink only looks at each contact
        // while the reader goes on in the same objects.
        std::vector<exchange::Contact> seen;
        exchange::InputLines lines(bytes);
        exchange::ReadContacts(format, lines, columns,
                               [&](exchange::Contact&& c) { seen.push_back(c); });
        Require(seen == contacts, "a contact read for a sink that only looks differs");
    } catch (const exchange::InputError& e) {
        Require(e.line >= 1, "an error without its line");
        Require(!e.message.empty(), "an error without words");
        return {};
    }
    std::string line;
    for (const exchange::Contact& c : contacts) {
        Require(c.line >= 1, "a contact without its line");
        exchange::Imported in = exchange::RecordOfContact(c);
        Require(in.record.RefCode <= velt::LargestRefCodeColumn, "reference code too large");
        line.clear();
        velt::WriteDataLine(line, in.record);
        Require(line.size() == velt::DataLineWidth + 1, "a data line of the wrong width");
        Require(line.find('\r') == velt::DataLineWidth, "a line end inside a field");
    }
    return contacts;
}

// The same contacts, their lines aside.
inline bool SameContacts(std::vector<exchange::Contact> a, std::vector<exchange::Contact> b) {
    // The fields; what no field holds is not written.
    for (auto* side : {&a, &b}) {
        for (auto& c : *side) {
            c.line = 0;
            c.unplaced.clear();
        }
    }
    return a == b;
}

}  // namespace fuzzing
