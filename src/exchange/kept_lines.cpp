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

std::vector<KeptValue> KeptValues(std::string_view kept, std::string_view property) {
    std::vector<KeptValue> values;
    for (std::size_t from = 0; from < kept.size();) {
        std::size_t end = kept.find('\n', from);
        if (end == std::string_view::npos) end = kept.size();
        const std::string_view line = kept.substr(from, end - from);
        from = end + 1;
        const std::string_view name = vcard::PropertyName(line);
        if (!vcard::SamePropertyName(name, property)) continue;
        std::string value = vcard::Unescape(vcard::PropertyValue(line));
        for (std::string_view scheme : {"mailto:", "tel:"}) {
            if (value.starts_with(scheme)) value.erase(0, scheme.size());
        }
        if (value.empty()) continue;
        KeptValue v{std::move(value), {}};
        // The parameters, between the name and the value: their words say
        // what the value is for ("TYPE=WORK,FAX", 2.1's bare "CELL").
        const std::size_t params = static_cast<std::size_t>(name.end() - line.begin());
        const std::size_t colon = line.size() - vcard::PropertyValue(line).size();
        if (colon > params) AddUseWords(v.use, line.substr(params, colon - params));
        values.push_back(std::move(v));
    }
    return values;
}

}  // namespace exchange
