#include "model/database_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/database_lock.h"
#include "model/settings.h"
#include "model/side_file.h"
#include "platform/dos_files.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "values/dates.h"

namespace velt {

static_assert(IndexKeySize == 2 * RecordFieldCount, "the key holds two characters of each field");

namespace {

constexpr char CtrlZ = 26;

std::string DateColumn(values::DateNumber date) {
    return values::NumberToDate(date, values::DDMMYY);
}

// Three columns cannot hold more than 999; a larger code is written as the
// largest they hold, which keeps its place at the top of a reference order
// and reads back as a number, where the last three digits would turn it into
// an unrelated small one.
std::string RefCodeColumn(std::uint16_t refCode) {
    std::string digits = std::to_string(std::min(refCode, LargestRefCodeColumn));
    return std::string(RefCodeColumnWidth - digits.size(), ' ') + digits;
}

// RefCode's column with blanks removed at both ends, as a decimal number; a
// text that is no number reads as 0.
std::uint16_t ReadRefCode(std::string_view column) {
    std::size_t first = column.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    std::size_t last = column.find_last_not_of(' ');
    std::string_view digits = column.substr(first, last - first + 1);
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint16_t>(value);
}

// The text of field I's data-line columns: a text as it is, a date as
// DD/MM/YY and RefCode right-aligned. The data line and the index entry both
// take their columns from here.
template <std::size_t I>
class ColumnText {
  public:
    static constexpr const RecordField& field = RecordFields[I];

    explicit ColumnText(const AddressRecord& r) {
        if constexpr (field.kind == FieldKind::Text) {
            text_ = field.text(r);
        } else if constexpr (field.kind == FieldKind::Date) {
            made_ = DateColumn(r.*field.number);
            text_ = made_;
        } else {
            made_ = RefCodeColumn(r.*field.number);
            text_ = made_;
        }
    }
    ColumnText(const ColumnText&) = delete;  // the view may point into this object
    ColumnText& operator=(const ColumnText&) = delete;

    std::string_view view() const { return text_; }

  private:
    std::string made_;
    std::string_view text_;
};

// Field I from its columns of a data line.
template <std::size_t I>
void ReadColumn(std::string_view column, AddressRecord& r) {
    constexpr const RecordField& field = RecordFields[I];
    if constexpr (field.kind == FieldKind::Text) {
        field.storeText(r, column);
    } else if constexpr (field.kind == FieldKind::Date) {
        r.*field.number = values::DateToNumber(column, values::DDMMYY);
    } else {
        r.*field.number = ReadRefCode(column);
    }
}

std::string MarkerFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".commit";
}

// Each record's fields, in the table's order: what a save writes, each text
// without the blanks its column is filled with, so that a record costs a few
// copies and one hash rather than its data line.
std::uint64_t TableFingerprint(const AddressBook& book) {
    std::uint64_t h = static_cast<std::uint64_t>(book.RecordCount);
    std::string key;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const AddressRecord& r = *book.RecordTable[slot];
        key.clear();
        for (std::string_view text :
             {r.Name.view(), r.Address.view(), r.District.view(), r.City.view(), r.County.view(),
              r.PostCode.view(), r.Telephone.view(), r.Information.view()}) {
            // The column is blank-filled: trailing blanks are no change.
            const std::size_t end = text.find_last_not_of(' ');
            text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
            key += static_cast<char>(text.size());
            key += text;
        }
        const std::uint16_t numbers[] = {r.Birthdate, r.WeddingAnv,
                                         std::min(r.RefCode, LargestRefCodeColumn)};
        key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
        const std::uint64_t k = BytesDigest(key);
        h ^= k + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
    }
    return h;
}

// A failure that says the file is not there.
bool IsMissing(const platform::IoResult& r) {
    return r.code == platform::ioerror::FileNotFound || r.code == platform::ioerror::PathNotFound;
}

// Changed means replaced, rewritten or gone; a change of the file's
// attributes alone (a new hard link, another owner) is not one.
bool SameContents(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified;
}

std::string PairFileName(const SettingsRecord& settings, int file) {
    switch (file) {
        case 0:
            return DataFileName(settings);
        case 1:
            return IndexFileName(settings);
        case platform::ThirdFile:
            return SideFileName(settings);
        default:
            return MarkerFileName(settings);
    }
}

[[noreturn]] void PairErrorExit(const platform::DosFiles& files, const SettingsRecord& settings,
                                const platform::IoResult& r) {
    platform::IoErrorExit(files, r, PairFileName(settings, r.file));
}

// The pair's host names for the DOS names the settings give.
void PairHostNames(const platform::DosFiles& files, const SettingsRecord& settings,
                   std::string (&host)[2]) {
    host[0] = files.HostPath(DataFileName(settings));
    host[1] = files.HostPath(IndexFileName(settings));
}

// Notes the pair found under those host names (found once by the caller: a
// case-blind search of the folders is the costly part).
// identity: each file as it was read or written.
void RememberPair(const AddressBook& book, DatabaseState& db, const std::string& data,
                  const std::string& index, const platform::FileIdentity (&identity)[2]) {
    DatabaseState::KnownPair& knownPair = db.knownPair;
    knownPair.host[0] = data;
    knownPair.host[1] = index;
    for (int i = 0; i < 2; ++i) knownPair.identity[i] = identity[i];
    knownPair.known = true;
    db.savedTable = TableFingerprint(book);
}

// The same with each file as it is now.
void RememberPair(const AddressBook& book, DatabaseState& db, const std::string& data,
                  const std::string& index) {
    const platform::FileIdentity now[2] = {platform::IdentityOf(data), platform::IdentityOf(index)};
    RememberPair(book, db, data, index, now);
}

[[noreturn]] void TooManyRecords(AddressBook& book, int loaded) {
    for (int slot = 1; slot <= loaded; ++slot) FreeRecord(book, slot);
    book.RecordCount = 0;
    throw platform::ProgramExit{3, {"Database too large for Veltaro.", "Program Teminated."}};
}

}  // namespace

std::string DataFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".DTA";
}

std::string IndexFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".inx";
}

std::string SideFileName(const SettingsRecord& settings) {
    return settings.DatabasePath + settings.DatabaseName + ".VSD";
}

void WriteDataLine(std::string& file, const AddressRecord& r) {
    // The line is laid out blank and each field copied into its columns.
    const std::size_t at = file.size();
    file.append(DataLineWidth, ' ');
    file += '\r';
    char* line = file.data() + at;
    ForEachField([&](auto i) {
        const ColumnText<i> column(r);
        constexpr const RecordField& field = column.field;
        column.view().copy(line + field.column - 1, std::min(column.view().size(), field.width));
    });
}

void WriteEndLine(std::string& file) {
    file += '\\';
    file.append(DataLineWidth, ' ');
    file += '\r';
}

void WriteIndexEntry(std::string& file, const AddressRecord& r, std::uint16_t recordNumber) {
    // Each pair is the start of the field's column in the data line, so the
    // dates and RefCode give the first two characters of their texts.
    char key[IndexKeySize];
    std::memset(key, ' ', sizeof key);
    ForEachField([&](auto i) {
        const ColumnText<i> column(r);
        column.view().copy(key + 2 * i, std::min<std::size_t>(column.view().size(), 2));
    });
    file.append(key, sizeof key);
    file += static_cast<char>(recordNumber & 0xFF);
    file += static_cast<char>(recordNumber >> 8);
}

namespace {

// The record of a data line, into a blank record.
void FillFromDataLine(std::string_view line, AddressRecord& r) {
    // Each field takes up to its width; once the line runs out the fields
    // after it stay empty.
    ForEachField([&](auto i) {
        constexpr const RecordField& field = RecordFields[i];
        const std::size_t from = std::min(field.column - 1, line.size());
        ReadColumn<i>(line.substr(from, field.width), r);
    });
    r.Tagged = 0;
}

}  // namespace

AddressRecord ReadDataLine(std::string_view line) {
    AddressRecord r;
    FillFromDataLine(line, r);
    return r;
}

platform::FilePair FilePairOf(const platform::DosFiles& files, const std::string& dosStem) {
    // The six names of the pair are found in one listing of their folder.
    platform::FolderListings listings(files);
    platform::FilePair pair;
    pair.target[0] = files.HostPath(dosStem + ".DTA");
    pair.target[1] = files.HostPath(dosStem + ".inx");
    pair.temporary[0] = files.HostPath(dosStem + ".DTA.new");
    pair.temporary[1] = files.HostPath(dosStem + ".inx.new");
    pair.target[2] = files.HostPath(dosStem + ".VSD");
    pair.marker = files.HostPath(dosStem + ".commit");
    return pair;
}

platform::FilePair DatabaseFilePair(const platform::DosFiles& files,
                                    const SettingsRecord& settings) {
    return FilePairOf(files, settings.DatabasePath + settings.DatabaseName);
}

namespace {

// What the user is told about markers that were not acted on, by their DOS
// names: the folder as the settings give it and a name of the marker's own form.
std::vector<std::string> RefusedMarkerReport(const platform::DosFiles& files,
                                             const SettingsRecord& settings,
                                             const std::vector<std::string>& markers) {
    std::vector<std::string> lines;
    for (const std::string& host : markers) {
        const std::string name = host.substr(host.find_last_of('/') + 1);
        lines.push_back("Not acted on : " +
                        platform::CompleteDosName(files, settings.DatabasePath + name));
        lines.push_back("It names files that are not this database's own. Look at it, then");
        lines.push_back("delete it or move it out of the folder. The database is used as found.");
    }
    return lines;
}

}  // namespace

std::vector<std::string> RecoverDatabaseFiles(const platform::DosFiles& files,
                                              const SettingsRecord& settings) {
    DatabaseLook look = LookAtDatabase(files, settings);
    return RecoverDatabaseFiles(files, settings, look);
}

std::vector<std::string> RecoverDatabaseFiles(const platform::DosFiles& files,
                                              const SettingsRecord& settings, DatabaseLook& look) {
    std::vector<std::string> refused;
    bool placed = false;
    platform::IoResult r = platform::CompleteFilePairReplacement(look.pair, &refused, &placed);
    if (r.Failed()) PairErrorExit(files, settings, r);
    if (placed) look = LookAtDatabase(files, settings);
    return RefusedMarkerReport(files, settings, refused);
}

namespace {

// The three files of the look: their host names and what each is, from the
// lookup's own looks.
void LookAtFiles(const platform::DosFiles& files, const SettingsRecord& settings,
                 DatabaseLook& look) {
    const std::string names[3] = {DataFileName(settings), IndexFileName(settings),
                                  SideFileName(settings)};
    for (int i = 0; i < 3; ++i) {
        look.pair.target[i] = files.HostPath(names[i], look.file[i]);
        look.pair.final[i] = look.file[i].final;
    }
}

}  // namespace

DatabaseLook LookAtDatabaseFiles(const platform::DosFiles& files, const SettingsRecord& settings) {
    DatabaseLook look;
    LookAtFiles(files, settings, look);
    platform::FileLook lock;
    look.lockFile = files.HostPath(LockFileName(settings), lock);
    look.lockFileThere = lock.entry;
    return look;
}

DatabaseLook LookAtDatabase(const platform::DosFiles& files, const SettingsRecord& settings) {
    // The pair's names are found in one listing of their folder.
    platform::FolderListings listings(files);
    const std::string stem = settings.DatabasePath + settings.DatabaseName;
    DatabaseLook look = LookAtDatabaseFiles(files, settings);
    look.pair.temporary[0] = files.HostPath(stem + ".DTA.new");
    look.pair.temporary[1] = files.HostPath(stem + ".inx.new");
    look.pair.marker = files.HostPath(MarkerFileName(settings));
    return look;
}

bool UnfinishedSaveWaiting(const platform::DosFiles& files, const SettingsRecord& settings,
                           std::vector<std::string>& report) {
    platform::PairLeftovers found;
    platform::IoResult r = platform::FindPairLeftovers(DatabaseFilePair(files, settings), found);
    if (r.Failed()) PairErrorExit(files, settings, r);
    report = RefusedMarkerReport(files, settings, found.refused);
    return found.unfinished;
}

namespace {

// The lines of a data file as they are read, a block at a time: the loader
// never holds the whole file. A line ends at a carriage return (one line
// feed after it belongs to the line end) or at a line feed alone, as a file
// edited on another system has them; the text ends at the file's end or
// at its first Ctrl-Z. Only the columns a record has are kept of a line.
struct DataLine {
    std::string_view text;  // at most DataLineWidth columns
    bool blank = true;      // the whole line is blanks
    bool ended = false;     // a line end closes it (else the text ends in it)
};

class DataFileLines {
  public:
    // The block takes a file of known size in one read where it fits
    // (DataFileBlock); a larger file, or one that grows meanwhile, is read
    // on a block at a time.
    explicit DataFileLines(platform::FileReader& file)
        : file_(file),
          size_(file.Size() > 0 ? std::min(file.Size() + 1, DataFileBlock) : kBlock),
          buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

    // False once no byte is left. The line stays good until the next call:
    // it is seen where it lies in the block read when the block holds it and
    // a byte after it, else it is put together in a copy.
    bool Next(DataLine& line, platform::IoResult& error) {
        if (Peek(error) < 0) return false;
        const char* from = buffer_.get() + pos_;
        const std::size_t n = length_ - pos_;
        if (const char* end = LineEnd(from, n);
            end && !std::memchr(from, CtrlZ, static_cast<std::size_t>(end - from))) {
            std::size_t after = static_cast<std::size_t>(end - buffer_.get()) + 1;
            if (*end == '\r' && after < length_ && buffer_[after] == '\n') ++after;
            if (after < length_) {
                std::string_view text(from, static_cast<std::size_t>(end - from));
                line.blank = text.find_first_not_of(' ') == std::string_view::npos;
                line.text = text.substr(0, DataLineWidth);
                line.ended = true;
                pos_ = after;
                return true;
            }
        }
        const bool more = Join(line, error);
        line.text = joined_;
        return more;
    }

    bool AtEnd(platform::IoResult& error) { return Peek(error) < 0; }

  private:
    // The line put together from the blocks it runs over.
    bool Join(DataLine& line, platform::IoResult& error) {
        joined_.clear();
        line.blank = true;
        line.ended = false;
        while (Peek(error) >= 0) {
            // The rest of the line within the block read so far, up to its
            // carriage return or the end of the text.
            const char* from = buffer_.get() + pos_;
            std::size_t n = length_ - pos_;
            const char* cr = LineEnd(from, n);
            std::size_t piece = cr ? static_cast<std::size_t>(cr - from) : n;
            if (const void* z = std::memchr(from, CtrlZ, piece)) {
                piece = static_cast<std::size_t>(static_cast<const char*>(z) - from);
                cr = nullptr;
            }
            std::string_view part(from, piece);
            if (line.blank && part.find_first_not_of(' ') != std::string_view::npos) {
                line.blank = false;
            }
            if (joined_.size() < DataLineWidth) {
                joined_.append(part.substr(0, DataLineWidth - joined_.size()));
            }
            pos_ += piece;
            if (cr) {
                ++pos_;
                if (*cr == '\r' && Peek(error) == '\n') ++pos_;
                line.ended = true;
                break;
            }
        }
        return !error.Failed();
    }

    // The first carriage return or line feed of the n bytes, or null.
    static const char* LineEnd(const char* from, std::size_t n) {
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', n));
        const char* lf = static_cast<const char*>(
            std::memchr(from, '\n', cr ? static_cast<std::size_t>(cr - from) : n));
        return lf ? lf : cr;
    }

    int Peek(platform::IoResult& error) {
        if (ended_) return -1;
        if (pos_ == length_) {
            platform::IoResult r = file_.Read(buffer_.get(), size_, length_);
            pos_ = 0;
            if (r.Failed()) error = r;
            if (r.Failed() || length_ == 0) {
                ended_ = true;
                return -1;
            }
        }
        unsigned char c = static_cast<unsigned char>(buffer_[pos_]);
        if (c == static_cast<unsigned char>(CtrlZ)) {
            ended_ = true;
            return -1;
        }
        return c;
    }

    static constexpr std::size_t kBlock = 16384;
    platform::FileReader& file_;
    std::string joined_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, length_ = 0;
    bool ended_ = false;
};

bool IsEndLine(const DataLine& line) {
    return line.text.empty() || IsDeletedMark(line.text[0]) || line.blank;
}

// The index of a full table; one larger names more records than it holds.
std::size_t IndexFileLimit(int capacity) {
    return static_cast<std::size_t>(capacity) * IndexEntrySize;
}

// An end of the load that leaves the table as it was: empty.
[[noreturn]] void LoadFailed(const platform::DosFiles& files, AddressBook& book, int capacity,
                             const platform::IoResult& failure, const std::string& dosName) {
    book.RecordTable.Resize(capacity);
    book.RecordCount = 0;
    if (failure.code == platform::ioerror::FileTooLarge) TooManyRecords(book, 0);
    platform::IoErrorExit(files, failure, dosName);
}

// Reads the data file's records into slots 1 on, in the order of its lines,
// and answers how many; a last record that the file's end cuts short is
// noted. Every line is a record except the end line at the end of the file.
// A saved database always ends with one; a PC-File+ export writes none, so a
// last line that cannot be an end line (it has no deleted mark and is not
// blank) is the export's last record and is kept.
// The lock's descriptor on the regular file looked at, or -1: a file the
// lock holds (its device and inode) is read through it, not opened again.
int HeldDescriptor(const DatabaseState& db, const platform::FileLook& seen) {
    if (!seen.entry || seen.error || seen.type != S_IFREG) return -1;
    return db.lock.Descriptor(seen.identity);
}

// seen: the look at the file's name; identity: the file read; held: the
// lock's descriptor on the file seen, or -1.
int ReadDataFile(const platform::DosFiles& files, const SettingsRecord& settings, AddressBook& book,
                 const std::string& host, const platform::FileLook& seen,
                 platform::FileIdentity& identity, std::vector<std::uint64_t>& digests,
                 std::vector<std::string>& notes, int held) {
    const int capacity = book.RecordTable.Capacity();
    platform::FileReader file;
    platform::IoResult read = held >= 0 ? file.OpenHeld(held, seen, DataFileLimit(capacity))
                                        : file.Open(host, DataFileLimit(capacity), &seen);
    if (read.Failed()) LoadFailed(files, book, capacity, read, DataFileName(settings));
    identity = file.Identity();
    DataFileLines lines(file);
    int count = 0;
    DataLine line;
    bool cutShort = false;
    while (lines.Next(line, read)) {
        if (lines.AtEnd(read) && !read.Failed() && IsEndLine(line)) break;
        if (read.Failed()) break;
        if (++count > capacity) TooManyRecords(book, count - 1);
        AddressRecord& record = CreateBlankRecord(book, count);
        FillFromDataLine(line.text, record);
        record.Position = static_cast<std::uint16_t>(count);
        digests.push_back(DataLineDigest(line.text));
        cutShort = !line.ended && line.text.size() < DataLineWidth;
    }
    file.Close();
    if (read.Failed()) LoadFailed(files, book, capacity, read, DataFileName(settings));
    if (cutShort) {
        notes.push_back("The last record of " +
                        platform::CompleteDosName(files, DataFileName(settings)) +
                        " is cut short: it has " + std::to_string(line.text.size()) + " of its " +
                        std::to_string(DataLineWidth) + " columns.");
    }
    return count;
}

// Reads the index of a data file of count records: it must have an entry for
// each; one with more is noted.
std::string ReadIndexFile(const platform::DosFiles& files, const SettingsRecord& settings,
                          AddressBook& book, const std::string& host,
                          const platform::FileLook& seen, platform::FileIdentity& identity,
                          int count, std::vector<std::string>& notes, int held) {
    const int capacity = book.RecordTable.Capacity();
    std::string index;
    platform::IoResult read =
        platform::ReadWholeFile(host, index, IndexFileLimit(capacity), &seen, &identity, held);
    if (read.Failed()) LoadFailed(files, book, capacity, read, IndexFileName(settings));
    const std::size_t needed = static_cast<std::size_t>(count) * IndexEntrySize;
    if (index.size() < needed) {
        LoadFailed(files, book, capacity,
                   {platform::ioerror::DiskReadError, platform::FileStep::Read},
                   IndexFileName(settings));
    }
    if (index.size() > needed) {
        notes.push_back("The index " + platform::CompleteDosName(files, IndexFileName(settings)) +
                        " does not fit its data file: it has " + std::to_string(index.size()) +
                        " bytes, where " + std::to_string(count) + " records take " +
                        std::to_string(needed) + ".");
    }
    return index;
}

// Where the index puts each of n records (0: no entry names it), and whether
// an entry marks it deleted. A record number of 0 or beyond the records read
// names nothing; a record named twice keeps its first place.
struct IndexPlaces {
    std::vector<std::uint32_t> place;
    std::vector<bool> deleted;
};

IndexPlaces PlacesInIndex(const std::string& index, std::size_t n) {
    IndexPlaces places{std::vector<std::uint32_t>(n + 1, 0), std::vector<bool>(n + 1, false)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(index.data());
    for (std::size_t i = 1; i <= n; ++i) {
        const unsigned char* entry = bytes + (i - 1) * IndexEntrySize;
        std::size_t number = entry[IndexKeySize] + 256u * entry[IndexKeySize + 1];
        if (number == 0 || number > n) continue;
        if (IsDeletedMark(static_cast<char>(entry[0]))) {
            places.deleted[number] = true;
        } else if (places.place[number] == 0) {
            places.place[number] = static_cast<std::uint32_t>(i);
        }
    }
    return places;
}

// Puts the n records read into the order the index gives them and answers
// how many are live. A record is gone when either its index entry or its
// Name carries the mark. The others follow the index; a record that no entry
// names keeps its line number as its place, and records of equal place keep
// the order of their lines. At most one named and one unnamed record share a
// place, so two lists by place give that order without sorting.
// lineDigests: the digest of each line read, from 1; digests gets each
// slot's, from 1.
int ArrangeByIndex(AddressBook& book, const IndexPlaces& places, std::size_t n,
                   const std::vector<std::uint64_t>& lineDigests,
                   std::vector<std::uint64_t>& digests) {
    std::vector<RecordRef> loaded(n + 1);
    for (std::size_t k = 1; k <= n; ++k)
        loaded[k] = std::move(book.RecordTable[static_cast<int>(k)]);
    std::vector<std::uint32_t> namedAt(n + 1, 0), unnamedAt(n + 1, 0);
    for (std::size_t k = 1; k <= n; ++k) {
        std::string_view name = loaded[k]->Name;
        if (places.deleted[k] || (!name.empty() && IsDeletedMark(name[0]))) {
            loaded[k].reset();
            continue;
        }
        if (places.place[k] != 0) {
            namedAt[places.place[k]] = static_cast<std::uint32_t>(k);
        } else {
            unnamedAt[k] = static_cast<std::uint32_t>(k);
        }
    }
    int live = 0;
    digests.assign(1, 0);
    digests.reserve(n + 1);
    auto place = [&](std::uint32_t k) {
        book.RecordTable[++live] = std::move(loaded[k]);
        digests.push_back(lineDigests[k]);
    };
    for (std::size_t p = 1; p <= n; ++p) {
        std::uint32_t a = namedAt[p], b = unnamedAt[p];
        if (a && b) {
            place(std::min(a, b));
            place(std::max(a, b));
        } else if (a) {
            place(a);
        } else if (b) {
            place(b);
        }
    }
    return live;
}

}  // namespace

namespace {

// What the load tells about a side file it could not match in full.
void NoteUnmatched(const platform::DosFiles& files, const SettingsRecord& settings,
                   const AddressBook& book, int unmatched, const std::string& trouble,
                   std::vector<std::string>& notes) {
    const std::string side = platform::CompleteDosName(files, SideFileName(settings));
    const std::string why = trouble.empty() ? "" : " (" + trouble + ")";
    if (unmatched == 0) {
        notes.push_back(side + " is read as far as it goes" + why + ".");
        return;
    }
    notes.push_back(std::to_string(unmatched) + " of the " + std::to_string(book.RecordCount) +
                    " records of " + platform::CompleteDosName(files, DataFileName(settings)) +
                    " have no entry in " + side + why +
                    ": they get new identities and keep no card lines.");
}

}  // namespace

void AttachSideEntries(const platform::DosFiles& files, const SettingsRecord& settings,
                       AddressBook& book, const std::string& sideHost,
                       const std::vector<std::uint64_t>& digests, std::vector<std::string>& notes,
                       const platform::FileLook* seen, DatabaseState::KnownSide* known) {
    std::string bytes;
    SideFileContents side;
    bool missing = false;
    std::string trouble;
    platform::FileIdentity identity;
    platform::IoResult r = platform::ReadWholeFile(
        sideHost, bytes, SideFileLimit(book.RecordTable.Capacity()), seen, &identity);
    if (r.Failed()) {
        missing = IsMissing(r);
        if (!missing) trouble = platform::IoErrorText(r);
    } else {
        side = ReadSideFile(bytes, static_cast<std::size_t>(book.RecordTable.Capacity()));
        trouble = side.fault;
    }
    if (known) {
        *known = {};
        // A file that could not be read is read again by the next save.
        if (!r.Failed() || missing) {
            const std::size_t at =
                side.syncedBlock.empty() ? 0 : side.syncedBlock.data() - bytes.data();
            *known = {true, sideHost, identity, at, side.syncedBlock.size()};
        }
    }
    // An entry is its record's when it stands at the record's place with the
    // digest of its data line; else the first unclaimed entry of that digest
    // is, wherever another program moved the record.
    std::vector<bool> claimed(side.entries.size(), false);
    std::unordered_multimap<std::uint64_t, std::size_t> byDigest;
    auto findMoved = [&](std::uint64_t digest) -> std::size_t {
        if (byDigest.empty()) {
            for (std::size_t e = 0; e < side.entries.size(); ++e) {
                byDigest.emplace(side.entries[e].digest, e);
            }
        }
        auto [from, to] = byDigest.equal_range(digest);
        for (auto it = from; it != to; ++it) {
            if (!claimed[it->second]) return it->second;
        }
        return side.entries.size();
    };
    int unmatched = 0;
    IdentityMaker identities;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const std::uint64_t digest = digests[static_cast<std::size_t>(slot)];
        std::size_t e = static_cast<std::size_t>(slot - 1);
        if (e >= side.entries.size() || claimed[e] ||
            side.entries[e].place != static_cast<std::uint32_t>(slot) ||
            side.entries[e].digest != digest) {
            e = side.entries.empty() ? 0 : findMoved(digest);
        }
        AddressRecord& record = *book.RecordTable[slot];
        if (e < side.entries.size()) {
            claimed[e] = true;
            record.Side.AssignBlock(side.entries[e].uid, side.entries[e].block);
        } else {
            record.Side.Assign(identities.Next(), {});
            ++unmatched;
        }
    }
    // An older pair has no side file yet: its records take their identities
    // now and keep them from the next backup on.
    if (missing || (unmatched == 0 && trouble.empty())) return;
    NoteUnmatched(files, settings, book, unmatched, trouble, notes);
}

SideFilePieces SideFilePiecesOfTable(AddressBook& book, const std::string& data,
                                     std::string_view synced) {
    SideFilePieces side;
    // Where each piece of lines ends, and what is held elsewhere after it.
    std::vector<std::pair<std::size_t, std::string_view>> cuts;
    cuts.reserve(static_cast<std::size_t>(book.RecordCount) + 2);
    side.lines.reserve(static_cast<std::size_t>(book.RecordCount) * 96 + 32);
    AppendSideHead(side.lines);
    IdentityMaker identities;
    std::size_t size = 0;  // of the file so far, but for the lines since the last cut
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        AddressRecord& record = *book.RecordTable[slot];
        if (record.Side.Empty()) record.Side.Assign(identities.Next(), {});
        const std::size_t at = static_cast<std::size_t>(slot - 1) * (DataLineWidth + 1);
        const std::uint64_t digest =
            DataLineDigest(std::string_view(data).substr(at, DataLineWidth));
        AppendSideEntryLine(side.lines, static_cast<std::uint32_t>(slot), digest,
                            record.Side.Uid());
        if (!record.Side.Block().empty()) {
            cuts.emplace_back(side.lines.size(), record.Side.Block());
            size += record.Side.Block().size();
        }
    }
    side.syncedAt = side.lines.size() + size;
    if (!synced.empty()) cuts.emplace_back(side.lines.size(), synced);
    AppendSideEnd(side.lines, static_cast<std::size_t>(book.RecordCount));
    // Only now that lines will not move again can they be pointed into.
    side.pieces.reserve(2 * cuts.size() + 1);
    std::size_t from = 0;
    for (const auto& [cut, held] : cuts) {
        if (cut > from) side.pieces.emplace_back(side.lines.data() + from, cut - from);
        side.pieces.push_back(held);
        from = cut;
    }
    side.pieces.emplace_back(side.lines.data() + from, side.lines.size() - from);
    return side;
}

std::string SideFileOfTable(AddressBook& book, const std::string& data, std::string_view synced) {
    const SideFilePieces side = SideFilePiecesOfTable(book, data, synced);
    std::string file;
    for (std::string_view piece : side.pieces) file.append(piece);
    return file;
}

std::size_t DataFileLimit(int capacity) {
    return static_cast<std::size_t>(capacity + 1) * (DataLineWidth + 3);
}

std::vector<std::string> LoadDatabase(const platform::DosFiles& files,
                                      const SettingsRecord& settings, AddressBook& book,
                                      DatabaseState& db) {
    DatabaseLook look = LookAtDatabase(files, settings);
    RecoverDatabaseFiles(files, settings, look);
    return LoadRecoveredDatabase(files, settings, book, db, look);
}

std::vector<std::string> LoadRecoveredDatabase(const platform::DosFiles& files,
                                               const SettingsRecord& settings, AddressBook& book,
                                               DatabaseState& db) {
    DatabaseLook look;
    LookAtFiles(files, settings, look);
    return LoadRecoveredDatabase(files, settings, book, db, look);
}

std::vector<std::string> LoadRecoveredDatabase(const platform::DosFiles& files,
                                               const SettingsRecord& settings, AddressBook& book,
                                               DatabaseState& db, const DatabaseLook& look) {
    book.RecordTable.Resize(book.RecordTable.Capacity());
    book.RecordCount = 0;
    const std::string& dataHost = look.pair.target[0];
    const std::string& indexHost = look.pair.target[1];
    std::vector<std::string> notes;
    std::vector<std::uint64_t> lineDigests(1, 0);  // by line number, from 1
    platform::FileIdentity read[2];
    // The files the lock holds open, where they are still those looked at,
    // are read through its descriptors.
    const int count = ReadDataFile(files, settings, book, dataHost, look.file[0], read[0],
                                   lineDigests, notes, HeldDescriptor(db, look.file[0]));
    book.RecordCount = count;
    const std::string index = ReadIndexFile(files, settings, book, indexHost, look.file[1], read[1],
                                            count, notes, HeldDescriptor(db, look.file[1]));
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<std::uint64_t> digests;
    book.RecordCount = ArrangeByIndex(book, PlacesInIndex(index, n), n, lineDigests, digests);
    book.SortSpec =
        SortKeys{SortField::Position, SortOrder::Ascending, SortField::None, SortOrder::Ascending};
    RenumberPositions(book);
    AttachSideEntries(files, settings, book, look.pair.target[2], digests, notes, &look.file[2],
                      &db.knownSide);
    RememberPair(book, db, dataHost, indexHost, read);
    return notes;
}

std::string DataFileOfTable(const AddressBook& book) {
    std::string data;
    data.reserve(static_cast<std::size_t>(book.RecordCount + 1) * (DataLineWidth + 2));
    for (int slot = 1; slot <= book.RecordCount; ++slot)
        WriteDataLine(data, *book.RecordTable[slot]);
    WriteEndLine(data);
    return data;
}

std::string IndexFileOfTable(const AddressBook& book) {
    std::string index;
    index.reserve(static_cast<std::size_t>(book.RecordCount) * IndexEntrySize);
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        WriteIndexEntry(index, *book.RecordTable[slot], static_cast<std::uint16_t>(slot));
    }
    return index;
}

SideFileContents ReadSavedSideFile(const platform::DosFiles& files, const SettingsRecord& settings,
                                   const AddressBook& book, std::string& bytes) {
    const std::string host = files.HostPath(SideFileName(settings));
    platform::IoResult r =
        platform::ReadWholeFile(host, bytes, SideFileLimit(book.RecordTable.Capacity()));
    if (r.Failed()) {
        SideFileContents none;
        none.fault = platform::IoErrorText(r);
        return none;
    }
    return ReadSideFile(bytes, static_cast<std::size_t>(book.RecordTable.Capacity()));
}

namespace {

// The last sync's values of the side file on disk, read from where they
// stood when this process last read or wrote it, as long as it is still that
// file and they are still what the side file's reader takes as such. False
// when it cannot tell: the whole file is to be read.
bool KnownSyncedValues(const DatabaseState::KnownSide& known, const std::string& host,
                       const AddressBook& book, std::string& synced) {
    if (!known.known || known.host != host) return false;
    const std::size_t capacity = static_cast<std::size_t>(book.RecordTable.Capacity());
    platform::FileReader file;
    platform::IoResult r = file.Open(host, SideFileLimit(book.RecordTable.Capacity()));
    if (r.Failed()) return !known.identity.exists && IsMissing(r);
    if (!(file.Identity() == known.identity)) return false;
    synced.resize(known.syncedSize);
    std::size_t got = 0;
    if (known.syncedSize > 0 &&
        (file.ReadAt(known.syncedAt, synced.data(), synced.size(), got).Failed() ||
         got != synced.size())) {
        return false;
    }
    return IsSyncedBlock(synced, capacity);
}

platform::IoResult WritePair(const platform::FilePair& pair, const SettingsRecord& settings,
                             const platform::DosFiles& files, AddressBook& book, DatabaseState& db,
                             std::string_view synced) {
    const std::string data = DataFileOfTable(book);
    const SideFilePieces side = SideFilePiecesOfTable(book, data, synced);
    platform::IoResult r =
        platform::ReplaceFilePair(pair, data, IndexFileOfTable(book), side.pieces);
    if (r.Failed()) return r;
    RememberPair(book, db, pair.target[0], pair.target[1]);
    db.knownSide = {true, pair.target[2], platform::IdentityOf(pair.target[2]), side.syncedAt,
                    synced.size()};
    LockSavedDatabase(files, settings, db);
    return r;
}

}  // namespace

platform::IoResult WriteDatabase(const platform::DosFiles& files, const SettingsRecord& settings,
                                 AddressBook& book, DatabaseState& db) {
    const platform::FilePair pair = DatabaseFilePair(files, settings);
    std::string bytes;
    if (KnownSyncedValues(db.knownSide, pair.target[2], book, bytes)) {
        return WritePair(pair, settings, files, book, db, bytes);
    }
    const SideFileContents saved = ReadSavedSideFile(files, settings, book, bytes);
    return WritePair(pair, settings, files, book, db, saved.syncedBlock);
}

platform::IoResult WriteDatabaseWithSyncState(const platform::DosFiles& files,
                                              const SettingsRecord& settings, AddressBook& book,
                                              DatabaseState& db, std::string_view synced) {
    return WritePair(DatabaseFilePair(files, settings), settings, files, book, db, synced);
}

std::string SaveErrorReport(const platform::DosFiles& files, const SettingsRecord& settings,
                            const platform::IoResult& failure) {
    return platform::IoErrorReport(files, failure, PairFileName(settings, failure.file));
}

void RememberPairOnDisk(const platform::DosFiles& files, const SettingsRecord& settings,
                        const AddressBook& book, DatabaseState& db) {
    std::string host[2];
    PairHostNames(files, settings, host);
    RememberPair(book, db, host[0], host[1]);
    db.knownSide = DatabaseState::KnownSide{};
}

void ForgetPairOnDisk(DatabaseState& db) {
    db.knownPair = DatabaseState::KnownPair{};
    db.knownSide = DatabaseState::KnownSide{};
    db.savedTable.reset();
}

bool UnsavedChanges(const AddressBook& book, const DatabaseState& db) {
    return db.savedTable && *db.savedTable != TableFingerprint(book);
}

bool PairChangedOnDisk(const platform::DosFiles& files, const SettingsRecord& settings,
                       const DatabaseState& db) {
    const DatabaseState::KnownPair& knownPair = db.knownPair;
    std::string host[2];
    PairHostNames(files, settings, host);
    const bool same =
        knownPair.known && host[0] == knownPair.host[0] && host[1] == knownPair.host[1];
    for (int i = 0; i < 2; ++i) {
        platform::FileIdentity now = platform::IdentityOf(host[i]);
        if (same ? !SameContents(now, knownPair.identity[i]) : now.exists) return true;
    }
    return false;
}

}  // namespace velt
