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

// The contacts of a text. Its delimiter (comma, semicolon or tab) is the one
// its first row holds most of. The columns are found by the names of the
// header row, without regard to case, among the names that this program,
// abook, Thunderbird, Google and Outlook write; columns, when not empty,
// names them instead and the file has no header row. Each field of a
// contact takes, row by row, the first non-empty of its columns; the
// telephone and the address the preferred of those there (see
// TelephoneRank and AddressRank); a contact without a name its
// organisation, else its File As. Every other non-empty value of a row goes
// to its Contact's unplaced, named by its column. Under Outlook's header the
// dates are M/D/YYYY. Throws InputError for an unbalanced quote, a row with
// more fields than the header, or a header that names no column this
// program knows.
std::vector<Contact> ReadCsv(std::string_view text, const std::vector<std::string>& columns);
// The same, row by row as the lines come.
void ReadCsv(InputLines& lines, const std::vector<std::string>& columns, const ContactSink& take);

// The header row and one row for each contact.
std::string WriteCsv(const std::vector<Contact>& contacts);

namespace csv {
struct Row {
    int line = 0;  // where the row begins
    std::vector<std::string> fields;
};
// The rows of an input one by one, their fields split at delimiter; line
// breaks inside quoted fields become "\n". A row longer than the line limit
// is an InputError.
class RowReader {
  public:
    explicit RowReader(InputLines& lines, char delimiter = ',')
        : lines_(lines), delimiter_(delimiter) {}
    bool Next(Row& row);
    // The next row that is not an empty line.
    bool NextAfterEmptyLines(Row& row);

  private:
    InputLines& lines_;
    char delimiter_;
};
// Every row of the text.
std::vector<Row> ParseRows(std::string_view text);
// The field as it stands in a row: quoted when it holds a comma, a quote or
// a line break, its quotes doubled.
std::string Quote(std::string_view field);
}  // namespace csv

}  // namespace exchange
