// The side file beside the database's pair: for each record its identity and
// the lines of its card that no field holds. It is text in UTF-8 with line
// feeds:
//
//     VELTARO SIDE 1
//     R <place> <digest> <uid>      one entry, for the record at that place
//      <card line>                  a kept line, unfolded, after one blank
//     S :vdir                       the folder those values belong to
//      <real path>                  its values: the path, the folder's inode
//      <inode>                      number, and as many empty as make a field each
//     S <uid>                       the last sync's values of one identity
//      <value>                      one for each field, escaped, after one blank
//     E <count of entries>
//
// The sync's values (of every identity the last sync with a vdir left, its
// records deleted since included) follow the entries; a value's backslash is
// written as two, and a byte that is no text (a line feed, a control
// character, one that is not UTF-8) as \x and two hex digits. The folder's
// entry is a synced entry under a name that is no identity (IsIdentity refuses
// it), so that a build which does not know it reads it as the values of an
// identity neither side holds, which its sync passes over; a file without it
// (from such a build) holds values of no folder named.
// The place is the record's number in the index, the digest that of its data
// line (DataLineDigest), so that an entry is matched to its record even when
// another program has changed the pair since. This file holds its one writer
// and its one reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_fields.h"
#include "model/side_entry.h"

namespace velt {

// The most a side file of a table of that many slots may hold: 8 KiB of card
// lines for each record, and 8 KiB of the last sync's values for each (16 MiB
// for 1000 records).
constexpr std::size_t SideFileLimit(int capacity) {
    return static_cast<std::size_t>(capacity) * 16 * 1024;
}

// The digest of a data line (without its line end), its trailing blanks
// aside: the same for the line a save writes and the line a load reads back.
std::uint64_t DataLineDigest(std::string_view line);

// The same digest of bytes as they are, blanks and all: a hash of any text
// that costs little beside reading it.
std::uint64_t BytesDigest(std::string_view bytes);

// Whether the side file can keep the text as a card line (UTF-8 without
// control characters but tab), and a text as an identity (1 to 255
// printable ASCII characters, no blank, not the name of the folder's entry).
bool IsCardLine(std::string_view text);
bool IsIdentity(std::string_view uid);

// The writer: the head, each entry in place order, then the end.
void AppendSideHead(std::string& file);
void AppendSideEntry(std::string& file, std::uint32_t place, std::uint64_t digest,
                     const SideEntry& entry);
// The entry's first line alone, for a writer that puts the entry's Block()
// after it itself.
void AppendSideEntryLine(std::string& file, std::uint32_t place, std::uint64_t digest,
                         std::string_view uid);
// One identity's values of the last sync, a value for each field in the
// order of the record's fields; written after the entries, before the end.
void AppendSyncedEntry(std::string& file, std::string_view uid,
                       const std::array<std::string, RecordFieldCount>& values);
void AppendSideEnd(std::string& file, std::size_t entries);

// The vdir that the last sync's values belong to: its real path, and what
// tells it from a folder made again at that path since (its inode number).
struct SyncedVdir {
    std::string path;
    std::string inode;
    bool operator==(const SyncedVdir&) const = default;
};
// Its entry, written before the values of the identities.
void AppendSyncedVdir(std::string& file, const SyncedVdir& vdir);

// One entry as read: views into the bytes read.
struct SideFileEntry {
    std::uint32_t place = 0;
    std::uint64_t digest = 0;
    std::string_view uid;
    std::string_view block;  // its kept lines as the file has them
};

// One identity of the last sync as read: a view into the bytes read.
struct SyncedEntry {
    std::string_view uid;
    std::string_view block;  // its values as the file has them
};

struct SideFileContents {
    std::vector<SideFileEntry> entries;  // every whole entry before a fault
    std::string fault;                   // empty when the file was read to its end
    // The last sync's values, only from a file read to its end: each entry,
    // and all of them as the bytes they are, to be written again as they came.
    std::vector<SyncedEntry> synced;
    std::string_view syncedBlock;
    std::optional<SyncedVdir> syncedVdir;  // the folder's entry, when the file has one
};

// Whether bytes are the last sync's values alone (S entries, the folder's
// among them) as the reader takes them from a side file of a table of that
// many slots.
bool IsSyncedBlock(std::string_view bytes, std::size_t mostEntries);

// The values of a synced entry, unescaped, in the order of the record's fields.
std::array<std::string, RecordFieldCount> SyncedValues(const SyncedEntry& entry);

// The reader: stops at the first line that is not of the format (or an
// entry beyond mostEntries, or a UID met before, or a synced entry of another
// number of values) and keeps the entries before the one it is in. The
// folder's entry is not among the synced entries (nor counted with them).
SideFileContents ReadSideFile(std::string_view bytes, std::size_t mostEntries);

}  // namespace velt
