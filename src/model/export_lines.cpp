#include "model/export_lines.h"

#include "model/database_files.h"

namespace velt {

std::array<std::string, ExportFieldCount> ExportFields(const AddressRecord& record) {
    // The data line's columns are exactly the export's fields, so cutting it
    // up keeps the two formats from ever disagreeing on a rendering.
    std::string line;
    WriteDataLine(line, record);
    std::array<std::string, ExportFieldCount> fields;
    for (std::size_t i = 0; i < ExportFieldCount; ++i) {
        fields[i] = line.substr(RecordFields[i].column - 1, RecordFields[i].width);
    }
    return fields;
}

void WriteCommaLine(std::string& file, const AddressRecord& record) {
    auto fields = ExportFields(record);
    for (std::size_t i = 0; i < ExportFieldCount; ++i) {
        file += fields[i];
        file += i + 1 < ExportFieldCount ? "," : "\r\n";
    }
}

void WriteFieldLines(std::string& file, const AddressRecord& record) {
    for (const std::string& field : ExportFields(record)) {
        file += field;
        file += "\r\n";
    }
    file += "\r\n";
}

}  // namespace velt
