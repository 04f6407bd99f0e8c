#include "exchange/kept_lines.h"

#include <algorithm>

#include "exchange/code_page.h"
#include "exchange/vcard.h"
#include "model/side_entry.h"
#include "model/side_file.h"

namespace exchange {

namespace {

// The card's own value of a text field beside the record, as a line of
// property, when the import changed it (a letter the code page lacks, a cut)
// or always: the export gives it back while the field still holds what the
// import made of it. record: the field as the import made it of value.
void KeepOriginal(std::string& kept, std::string_view property, const velt::AddressRecord& record,
                  velt::FieldId id, const std::string& value, bool always) {
    if (value.empty()) return;
    if (!always && Cp437FieldToUtf8(velt::FieldOf(id).text(record)) == value) return;
    // Written where it goes, and taken back if it may not stay.
    const std::size_t start = kept.size();
    kept += property;
    kept += ':';
    vcard::AppendEscaped(kept, value);
    if (!velt::IsCardLine(std::string_view(kept).substr(start)) ||
        kept.size() + 1 > MostKeptBytes) {
        kept.resize(start);
        return;
    }
    kept += '\n';
}

}  // namespace

std::string KeepUnplaced(const Contact& c, velt::AddressRecord& record,
                         std::vector<std::string>& notes) {
    std::string uid = c.uid;
    std::string kept;
    // Room for the lines and the two originals at once.
    std::size_t room = 2 * (c.name.size() + c.information.size()) + 16;
    for (const Unplaced& u : c.unplaced) room += u.line.size() + 1;
    kept.reserve(std::min(room, MostKeptBytes));
    for (const Unplaced& u : c.unplaced) {
        const bool text = !u.line.empty() && velt::IsCardLine(u.line);
        if (text && vcard::SamePropertyName(vcard::PropertyName(u.line), "UID")) {
            std::string value = vcard::Unescape(vcard::PropertyValue(u.line));
            if (uid.empty() && velt::IsIdentity(value)) {
                uid = std::move(value);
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
    // The name's original tells the export whether the name changed since,
    // and so whether the card's own N (or its want of one) still stands.
    KeepOriginal(kept, "FN", record, velt::FieldId::Name, c.name,
                 !KeptLine(kept, "N").empty() || NamedByOrganisation(kept, c.name));
    KeepOriginal(kept, "NOTE", record, velt::FieldId::Information, c.information, false);
    record.Side.Assign(uid.empty() ? velt::NewIdentity() : uid, kept);
    return uid;
}

std::string_view KeptLine(std::string_view kept, std::string_view property) {
    for (std::size_t from = 0; from < kept.size();) {
        std::size_t end = kept.find('\n', from);
        if (end == std::string_view::npos) end = kept.size();
        const std::string_view line = kept.substr(from, end - from);
        if (vcard::SamePropertyName(vcard::PropertyName(line), property)) return line;
        from = end + 1;
    }
    return {};
}

bool NamedByOrganisation(std::string_view kept, std::string_view name) {
    const std::string_view org = KeptLine(kept, "ORG");
    return !org.empty() && vcard::OrganisationName(vcard::PropertyValue(org)) == name;
}

std::optional<std::string> KeptOriginal(const Contact& c, std::string_view property,
                                        velt::FieldId id) {
    const std::string_view line = KeptLine(c.kept, property);
    if (line.empty()) return {};
    std::string original = vcard::Unescape(vcard::PropertyValue(line));
    if (ImportedText(id, original) != c.*ContactFieldOf(id).member) return {};
    return original;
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
