// Comma-separated values as RFC 4180 has them: fields with commas, quotes or
// line breaks quoted, quotes doubled, CR LF between records, a header row
// that names the columns, UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/input_text.h"

namespace exchange {

// The columns the writer names in its header row, in order.
extern const std::vector<std::string> CsvHeader;

// The contacts of a checked text (see CheckedText). The columns are found by
// the names of the header row, without regard to case, among the names that
// this program, abook, Thunderbird and Google write; columns, when not empty,
// names them instead and the file has no header row. Names of columns that
// were not used go to ignored. Throws InputError for an unbalanced quote, a
// row with more fields than the header, or a header that names no column
// this program knows.
std::vector<Contact> ReadCsv(std::string_view text, const std::vector<std::string>& columns,
                             std::vector<std::string>* ignored = nullptr);
// The same, row by row as the lines come.
void ReadCsv(InputLines& lines, const std::vector<std::string>& columns,
             std::vector<std::string>* ignored, const ContactSink& take);

// The header row and one row for each contact.
std::string WriteCsv(const std::vector<Contact>& contacts);

namespace csv {
struct Row {
    int line = 0;  // where the row begins
    std::vector<std::string> fields;
};
// The rows of an input one by one; line breaks inside quoted fields become
// "\n". A row longer than the line limit is an InputError.
class RowReader {
  public:
    explicit RowReader(InputLines& lines) : lines_(lines) {}
    bool Next(Row& row);

  private:
    InputLines& lines_;
};
// Every row of the text.
std::vector<Row> ParseRows(std::string_view text);
// The field as it stands in a row: quoted when it holds a comma, a quote or
// a line break, its quotes doubled.
std::string Quote(std::string_view field);
}  // namespace csv

}  // namespace exchange
