#include "model/record_blocks.h"

#include <string_view>

#include "values/dates.h"
#include "values/text.h"

namespace velt {
namespace {

constexpr std::string_view LineEnd = "\r\n";

void Line(std::string& out, std::string_view text) {
    out += text;
    out += LineEnd;
}

std::string DateText(values::DateNumber date) {
    return values::NumberToDate(date, values::DDMMYY);
}

// Columns 65-75 of the list layouts: the reference code at the right margin.
std::string RefColumn(std::uint16_t refCode) {
    return values::RightJustify(PrintRefCodeText(refCode), 5);
}

bool HoldsNonBlank(std::string_view field) {
    return field.find_first_not_of(' ') != std::string_view::npos;
}

std::string InformationPart(std::string_view information, std::size_t from) {
    return from < information.size() ? std::string(information.substr(from, 50)) : std::string();
}

}  // namespace

std::string PrintRefCodeText(std::uint16_t refCode) {
    std::string digits = std::to_string(refCode);
    return digits.size() >= 3 ? digits : values::RightJustify(digits, 3);
}

std::string HeadingLine(int layout) {
    std::string columns;
    if (layout == 1) {
        columns = values::LeftJustify("  Name", 44) + values::LeftJustify("Telephone", 20);
    } else if (layout == 2) {
        columns = values::LeftJustify("  Name", 44) + values::LeftJustify("Birthdate", 12) +
                  values::LeftJustify("Wedding Anv", 12);
    } else {
        return {};
    }
    std::string out;
    Line(out, values::LeftJustify(columns, 70) + values::RightJustify("Ref", 5));
    return out;
}

std::string RecordBlock(const AddressRecord& r, int layout) {
    std::string out;
    switch (layout) {
        case 1:
            Line(out, "  " + values::LeftJustify(r.Name, 40) + "  " +
                          values::LeftJustify(r.Telephone, 20) + std::string(6, ' ') +
                          RefColumn(r.RefCode));
            break;
        case 2:
            Line(out, "  " + values::LeftJustify(r.Name, 40) + "  " +
                          values::LeftJustify(DateText(r.Birthdate), 12) +
                          values::LeftJustify(DateText(r.WeddingAnv), 12) + "  " +
                          RefColumn(r.RefCode));
            break;
        case 3:
            Line(out, "  " + values::LeftJustify(r.Name, 73));
            for (std::string_view field : {r.Address.view(), r.District.view(), r.City.view(),
                                           r.County.view(), r.PostCode.view()}) {
                if (HoldsNonBlank(field)) Line(out, "  " + values::LeftJustify(field, 73));
            }
            Line(out, "");
            break;
        case 4:
            Line(out, "  Name        : " + values::LeftJustify(r.Name, 42));
            Line(out, "  Address     : " + values::LeftJustify(r.Address, 42));
            Line(out, "  District    : " + values::LeftJustify(r.District, 42));
            Line(out, "  City        : " + values::LeftJustify(r.City, 42));
            Line(out, "  County      : " + values::LeftJustify(r.County, 42));
            Line(out, "  Post Code   : " + values::LeftJustify(r.PostCode, 42));
            Line(out, "");
            Line(out, "  Telephone   : " + r.Telephone.str());
            Line(out, "  Birthdate   : " + DateText(r.Birthdate));
            Line(out, "  Wedding Anv : " + DateText(r.WeddingAnv));
            Line(out, "  Ref Code    : " + PrintRefCodeText(r.RefCode));
            Line(out, "  Information : " + InformationPart(r.Information, 0));
            Line(out, "              : " + InformationPart(r.Information, 50));
            Line(out, "");
            break;
        default:
            break;
    }
    return out;
}

}  // namespace velt
