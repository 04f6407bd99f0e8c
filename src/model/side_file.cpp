/*
 * Writes and reads the side file, a text of one head line, the entries of the records, the synced
 * entries and an end line. Lines that belong to an entry start with a blank, so the first
 * character of a line tells the reader whether the entry goes on. The Append functions must be
 * called in that order, since ReadSideFile refuses any other, and the end line must count the R
 * entries. The reader goes through the bytes once and stops at the first fault, which it reports
 * with its line number. Values of synced entries are escaped on the way out and restored by
 * SyncedValues.
 */
#include "model/side_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "values/text.h"
#include "values/utf8.h"

namespace velt {

namespace {

constexpr std::string_view Head = "VELTARO SIDE 1";
constexpr std::size_t LongestUid = 255;
constexpr std::size_t DigestDigits = 16;
// The name of the synced entry that says which folder the values are of.
constexpr std::string_view VdirMark = ":vdir";

// Multiplying by an odd number loses nothing but carries differences only upward; the shift brings
// them down again to the low bits, which UidsMet takes as its slot.
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

void AppendNumber(std::string& file, std::uint64_t n, int base, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n, base);
    (void)ec;
    // A width of 0 pads nothing. The number 1f in base 16 at width 16 gets 14 zeros before it. The
    // buffer holds the 20 decimal digits of the largest value.
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) file += '0';
    file.append(digits, end);
}

// The end of the card line that starts at i: the place of its line feed,
// or npos when it holds anything but text (UTF-8 without control characters
// but tab), or the end of the bytes when no line feed ends it.
std::size_t CardLineEnd(std::string_view bytes, std::size_t i) {
    while ((i = values::PastPrintableAscii(bytes, i)) < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') return i;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) return std::string_view::npos;
            ++i;
            continue;
        }
        char32_t ch;
        // U+0080 to U+009F are control characters too, so they are refused even when well formed,
        // as the bytes C2 85 are.
        if (!values::DecodeUtf8(bytes, i, ch) || (ch >= 0x80 && ch < 0xA0)) {
            return std::string_view::npos;
        }
    }
    return bytes.size();
}

bool IsUid(std::string_view uid) {
    if (uid.empty() || uid.size() > LongestUid) return false;
    for (char c : uid) {
        // A byte of 0x80 or more fails one of the two tests whether char is signed or not. Blanks
        // are refused as well.
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

template <typename Number>
bool ReadNumber(std::string_view text, int base, Number& n) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    // The whole text must be the number: "12x" is refused, and so is a value too large for the
    // type.
    return ec == std::errc{} && end == text.data() + text.size();
}

// "R <place> <digest> <uid>" into the entry.
bool ReadEntryLine(std::string_view line, SideFileEntry& entry) {
    if (line.size() < 2 || line[1] != ' ') return false;
    line.remove_prefix(2);
    const std::size_t a = line.find(' ');
    if (a == std::string_view::npos) return false;
    const std::size_t b = line.find(' ', a + 1);
    // In "R 3 00000000000000ff ab" the prefix goes first, then the blanks stand at 1 and 18, which
    // leaves exactly 16 digits between them. The caller checks the letter R.
    if (b == std::string_view::npos || b - a - 1 != DigestDigits) return false;
    return ReadNumber(line.substr(0, a), 10, entry.place) && entry.place > 0 &&
           ReadNumber(line.substr(a + 1, DigestDigits), 16, entry.digest) &&
           IsIdentity(entry.uid = line.substr(b + 1));
}

// The UIDs met so far, in one table of open addressing sized once for
// the most entries the file may hold: no allocation for each entry, and
// the UID hashed as the bytes of a data line are.
class UidsMet {
  public:
    explicit UidsMet(std::size_t most) {
        // A power of two lets the mask stand in for a remainder, and twice the entries keeps the
        // probes short: 100 entries give 256 slots.
        std::size_t slots = 16;
        while (slots < 2 * most) slots *= 2;
        slots_.resize(slots);
    }
    // False when the UID was met before. The table never fills: an entry
    // line takes more than 12 bytes of the file.
    bool Insert(std::string_view uid) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = BytesDigest(uid) & mask;; i = (i + 1) & mask) {
            // A null view marks a free slot, which no UID can be mistaken for. The slots hold
            // views, so the bytes of the UIDs must outlive the table.
            if (slots_[i].data() == nullptr) {
                slots_[i] = uid;
                return true;
            }
            if (slots_[i] == uid) return false;
        }
    }

  private:
    std::vector<std::string_view> slots_;
};

constexpr char HexDigits[] = "0123456789abcdef";

// A value as one card line of the side file: a backslash doubled, every
// byte that is no text written as \x and two hex digits.
void AppendEscaped(std::string& file, std::string_view value) {
    // The result must pass CardLineEnd and stay on one line: an "a", a line feed and a backslash
    // become a\x0a\\. A tab is escaped too, though a card line may hold one. Where no character
    // can be decoded, a single byte is escaped and the next one is tried afresh.
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\') {
            file += "\\\\";
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool text = c >= 0x20 && c != 0x7F;
        if (c >= 0x80) {
            char32_t ch = 0;
            next = i;
            text = values::DecodeUtf8(value, next, ch) && ch >= 0xA0;
        }
        if (text) {
            file.append(value.substr(i, next - i));
            i = next;
            continue;
        }
        file += "\\x";
        file += HexDigits[c >> 4];
        file += HexDigits[c & 15];
        ++i;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// What AppendEscaped wrote, as it was.
std::string Unescaped(std::string_view line) {
    std::string value;
    value.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash that ends the line stands for itself.
        if (line[i] != '\\' || i + 1 >= line.size()) {
            value += line[i];
        } else if (line[i + 1] == 'x' && i + 3 < line.size() && HexValue(line[i + 2]) >= 0 &&
                   HexValue(line[i + 3]) >= 0) {
            value += static_cast<char>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
            i += 3;
        } else {
            // A doubled backslash ends here as one, and both are passed over, so an "x41" after it
            // stays plain text. An escape of another kind gives its second character.
            value += line[i + 1];
            ++i;
        }
    }
    return value;
}

// The synced entries into the file's contents, the folder's apart.
void TakeSyncedVdir(std::vector<SyncedEntry>& synced, SideFileContents& read) {
    auto mark = std::find_if(synced.begin(), synced.end(),
                             [](const SyncedEntry& e) { return e.uid == VdirMark; });
    if (mark != synced.end()) {
        // The values are copied out before the entry is erased. One mark at most can be found, as
        // ReadSideFile refuses a UID met before.
        std::array<std::string, RecordFieldCount> values = SyncedValues(*mark);
        read.syncedVdir = SyncedVdir{std::move(values[0]), std::move(values[1])};
        synced.erase(mark);
    }
    read.synced = std::move(synced);
}

}  // namespace

bool IsCardLine(std::string_view text) {
    // A line feed inside the text gives a smaller place and a forbidden byte gives npos, so only
    // clean text reaches the size. An empty text passes.
    return CardLineEnd(text, 0) == text.size();
}

bool IsIdentity(std::string_view uid) {
    return IsUid(uid) && uid != VdirMark;
}

std::uint64_t DataLineDigest(std::string_view line) {
    // Trailing blanks do not count: "AB" and "AB  " have one digest, and a line of blanks has that
    // of an empty line.
    const std::size_t last = line.find_last_not_of(' ');
    return BytesDigest(last == std::string_view::npos ? std::string_view()
                                                      : line.substr(0, last + 1));
}

// Four lanes of eight bytes each, mixed apart and then together, so that the
// digest of a line costs little beside reading it.
std::uint64_t BytesDigest(std::string_view line) {
    // Changing a constant or the order of mixing gives other digests for the same line. A line of
    // 45 bytes goes through one round of 32, one word of 8 and a tail of 5.
    std::uint64_t lane[4] = {0x84222325CBF29CE4ull ^ line.size(), 0x9AE16A3B2F90404Full,
                             0xC3A5C85C97CB3127ull, 0xB492B66FBE98F273ull};
    std::size_t i = 0;
    for (; i + 32 <= line.size(); i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, line.data() + i + 8 * k, 8);
            lane[k] = Mix(lane[k], word);
        }
    }
    std::uint64_t h = Mix(Mix(Mix(lane[0], lane[1]), lane[2]), lane[3]);
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + i, 8);
        h = Mix(h, word);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < line.size(); ++k) {
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(line[i + k])) << (8 * k);
    }
    // The length is mixed in because zeros fill the tail: a line ending in a NUL would otherwise
    // leave the same tail as one without it.
    return Mix(Mix(h, tail), line.size());
}

void AppendSideHead(std::string& file) {
    file.append(Head);
    file += '\n';
}

void AppendSideEntry(std::string& file, std::uint32_t place, std::uint64_t digest,
                     const SideEntry& entry) {
    AppendSideEntryLine(file, place, digest, entry.Uid());
    file.append(entry.Block());
}

void AppendSideEntryLine(std::string& file, std::uint32_t place, std::uint64_t digest,
                         std::string_view uid) {
    file += "R ";
    AppendNumber(file, place, 10, 0);
    file += ' ';
    AppendNumber(file, digest, 16, static_cast<int>(DigestDigits));
    file += ' ';
    file.append(uid);
    file += '\n';
}

void AppendSideEnd(std::string& file, std::size_t entries) {
    file += "E ";
    AppendNumber(file, entries, 10, 0);
    file += '\n';
}

void AppendSyncedEntry(std::string& file, std::string_view uid,
                       const std::array<std::string, RecordFieldCount>& values) {
    file += "S ";
    file.append(uid);
    file += '\n';
    // Each field gets its line, an empty one a lone blank, because the reader insists on exactly
    // RecordFieldCount of them.
    for (const std::string& value : values) {
        file += ' ';
        AppendEscaped(file, value);
        file += '\n';
    }
}

void AppendSyncedVdir(std::string& file, const SyncedVdir& vdir) {
    // The folder uses the form of a synced entry under a reserved name; the fields it has no use
    // for stay empty, to make up the count.
    std::array<std::string, RecordFieldCount> values;
    values[0] = vdir.path;
    values[1] = vdir.inode;
    AppendSyncedEntry(file, VdirMark, values);
}

std::array<std::string, RecordFieldCount> SyncedValues(const SyncedEntry& entry) {
    std::array<std::string, RecordFieldCount> values;
    std::string_view block = entry.block;
    for (std::string& value : values) {
        const std::size_t end = block.find('\n');
        if (end == std::string_view::npos) break;
        // For " AB\n" the feed is at 3, and the two characters from 1 are the value. Values
        // without a line stay empty.
        value = Unescaped(block.substr(1, end - 1));
        block.remove_prefix(end + 1);
    }
    return values;
}

SideFileContents ReadSideFile(std::string_view bytes, std::size_t mostEntries) {
    SideFileContents read;
    // An entry line takes at least 23 bytes, so the size of the file bounds the table as well: a
    // large mostEntries costs nothing for a small file.
    UidsMet uids(std::min(mostEntries, bytes.size() / 24 + 1));
    std::size_t lineNumber = 0;
    SideFileEntry entry;
    SyncedEntry synced;
    enum class In { Nothing, Entry, Synced } in = In::Nothing;
    std::size_t values = 0;      // the value lines of the synced entry read so far
    std::size_t identities = 0;  // the synced entries but the folder's
    std::vector<SyncedEntry> allSynced;
    const char* blockStart = nullptr;
    const char* syncedStart = nullptr;
    std::optional<UidsMet> syncedUids;
    // An entry is stored only when the next line that is not its own begins; its block is all
    // between its first line and at, empty when it kept no lines.
    auto close = [&](const char* at) {
        const std::string_view block(blockStart, static_cast<std::size_t>(at - blockStart));
        if (in == In::Entry) {
            entry.block = block;
            read.entries.push_back(entry);
        } else if (in == In::Synced) {
            synced.block = block;
            allSynced.push_back(synced);
        }
        in = In::Nothing;
    };
    auto fault = [&](std::string why) {
        // The entries stored so far stay in the result, so the fault must be looked at before
        // them.
        read.fault = "line " + std::to_string(lineNumber) + ": " + std::move(why);
        return read;
    };
    for (std::size_t from = 0; from < bytes.size();) {
        ++lineNumber;
        if (in != In::Nothing && bytes[from] == ' ') {
            const std::size_t end = CardLineEnd(bytes, from + 1);
            if (end == std::string_view::npos) return fault("not a card line in UTF-8");
            if (end == bytes.size()) return fault("cut short");
            if (in == In::Synced && ++values > RecordFieldCount) {
                return fault("more synced values than fields");
            }
            from = end + 1;
            continue;
        }
        const std::size_t end = bytes.find('\n', from);
        if (end == std::string_view::npos) return fault("cut short");
        const std::string_view line = bytes.substr(from, end - from);
        const char* at = bytes.data() + from;
        from = end + 1;
        if (lineNumber == 1) {
            if (line != Head) return fault("not a side file of this program");
            continue;
        }
        if (!line.empty() && line[0] == ' ') return fault("a card line outside an entry");
        // This comes before close, which forgets what kind of entry was open.
        if (in == In::Synced && values != RecordFieldCount) {
            return fault("fewer synced values than fields");
        }
        close(at);
        if (line.starts_with("E ")) {
            std::size_t count = 0;
            // The last entry has just been closed, so it is in the count; synced entries are not
            // counted.
            if (!ReadNumber(line.substr(2), 10, count) || count != read.entries.size()) {
                return fault("the end does not count the entries");
            }
            if (from != bytes.size()) return fault("more after the end");
            TakeSyncedVdir(allSynced, read);
            if (syncedStart) {
                // The block runs from the first S line up to the end line, byte for byte, with the
                // folder's entry included.
                read.syncedBlock =
                    std::string_view(syncedStart, static_cast<std::size_t>(at - syncedStart));
            }
            return read;
        }
        if (line.starts_with("S ")) {
            synced.uid = line.substr(2);
            if (!IsUid(synced.uid)) return fault("a synced entry without a UID");
            // The folder's entry is no record, so it does not count against the limit.
            if (synced.uid != VdirMark && ++identities > mostEntries) {
                return fault("more synced values than records");
            }
            if (!syncedUids) syncedUids.emplace(std::min(mostEntries, bytes.size() / 24 + 1));
            if (!syncedUids->Insert(synced.uid)) return fault("a synced UID met before");
            if (!syncedStart) syncedStart = at;
            in = In::Synced;
            values = 0;
            blockStart = bytes.data() + from;
            continue;
        }
        // Synced entries come last, which keeps syncedBlock in one piece.
        if (syncedStart) return fault("an entry after the synced values");
        if (line.empty() || line[0] != 'R' || !ReadEntryLine(line, entry)) {
            return fault("neither an entry nor a card line");
        }
        // The limit is tested before the insertion, so the table never takes more than it was
        // sized for.
        if (read.entries.size() >= mostEntries) return fault("more entries than records");
        if (!uids.Insert(entry.uid)) return fault("a UID met before");
        in = In::Entry;
        blockStart = bytes.data() + from;
    }
    ++lineNumber;
    // Only the end line leads to a result without a fault, so a file cut between two whole lines
    // is noticed too.
    return fault(bytes.empty() ? "empty" : "cut short");
}

bool IsSyncedBlock(std::string_view bytes, std::size_t mostEntries) {
    if (bytes.empty()) return true;
    std::string file;
    file.reserve(bytes.size() + 32);
    AppendSideHead(file);
    file.append(bytes);
    // The bytes are put in a file of no entries and read by the usual rules. An R line among them
    // breaks the count of 0, an end line of their own leaves more after it, and a missing last
    // line feed spoils the line that the end joins.
    AppendSideEnd(file, 0);
    const SideFileContents read = ReadSideFile(file, mostEntries);
    return read.fault.empty() && read.syncedBlock.size() == bytes.size();
}

}  // namespace velt
