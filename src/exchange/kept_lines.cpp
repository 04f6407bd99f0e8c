#include "exchange/kept_lines.h"

#include "exchange/vcard.h"
#include "model/side_entry.h"
#include "model/side_file.h"

namespace exchange {

std::string KeepUnplaced(const Contact& c, velt::AddressRecord& record,
                         std::vector<std::string>& notes) {
    std::string uid = c.uid;
    std::string kept;
    for (const Unplaced& u : c.unplaced) {
        const bool text = !u.line.empty() && velt::IsCardLine(u.line);
        if (text && vcard::SamePropertyName(vcard::PropertyName(u.line), "UID")) {
            const std::string value = vcard::Unescape(vcard::PropertyValue(u.line));
            if (uid.empty() && velt::IsIdentity(value)) {
                uid = value;
                if (!u.silent) notes.push_back(UnplacedNote(u, true));
                continue;
            }
        } else if (text && kept.size() + u.line.size() + 1 <= MostKeptBytes) {
            kept += u.line;
            kept += '\n';
            if (!u.silent) notes.push_back(UnplacedNote(u, true));
            continue;
        }
        if (!u.silent) notes.push_back(UnplacedNote(u));
    }
    record.Side.Assign(uid.empty() ? velt::NewIdentity() : uid, kept);
    return uid;
}

}  // namespace exchange
