/*
 * Keeps vCards as single files in one folder, working through the descriptor that Open leaves in
 * fd_. Names given to Read, Write and Remove must first pass CardName, and are then used relative
 * to that descriptor, so a folder renamed meanwhile is still the one worked on. List gathers the
 * names, then runs them through ReadCard, which builds on Read. Write fills a hidden temporary and
 * renames it; RemoveLeftovers finds by its name pattern what an interrupted Write left. Failures
 * come back as false with a text in error, so Open has to succeed before the other calls are of
 * use.
 */
#include "exchange/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "exchange/card_lines.h"
#include "exchange/card_patch.h"
#include "exchange/input_text.h"

namespace exchange {

namespace {

constexpr std::string_view Extension = ".vcf";
constexpr std::size_t LongestStem = 160;  // far below a file name's 255 bytes

// "%" is absent because CardFileName uses it as its escape mark. The ranges are spelled out, so
// the result doesn't depend on the locale, and bytes above ASCII fail.
bool SafeByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '@';
}

// The caller gives the starting hash, so two starts give two different hashes of the same bytes.
// The product wraps at 64 bits, which is well defined for an unsigned type.
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Padded with zeros to exactly 16 lower-case digits (255 gives 00000000000000ff), the form
// WriteTemporary looks for; the 17th char is the terminating NUL.
std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A name from the listing that may stand for a card of the folder.
bool CardName(std::string_view name) {
    // The name must be longer than the extension, so ".vcf" alone fails. Refusing "/" keeps a name
    // from leading into another folder when it reaches openat, renameat or unlinkat.
    return name.size() > Extension.size() && EndsWith(name, Extension) && name[0] != '.' &&
           name.find('/') == std::string_view::npos;
}

// A temporary that Write makes: "." + a card's name + "." + 16 hex digits + ".tmp".
bool WriteTemporary(std::string_view name) {
    constexpr std::string_view Tail = ".tmp";
    constexpr std::size_t Digits = 16;
    // The length test also keeps the subtractions below from wrapping around.
    if (name.size() < 1 + Digits + 1 + Tail.size() || name[0] != '.' || !EndsWith(name, Tail)) {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - Tail.size() - Digits, Digits);
    // For ".a.vcf.0123456789abcdef.tmp", 27 bytes long, the digits begin at 7 and the dot is at 6,
    // which leaves the 5 bytes "a.vcf" for CardName.
    const std::size_t dot = name.size() - Tail.size() - Digits - 1;
    return name[dot] == '.' &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
           CardName(name.substr(1, dot - 1));
}

// Reads errno, so call it before anything else that may change errno.
std::string Reason(std::string_view what, const std::string& name) {
    return std::string(what) + " " + name + ": " + std::strerror(errno);
}

// The bytes of a regular file of that size: one read asks for a byte more,
// and a short one is its end; a file that grew is read on to its end.
bool ReadAll(int fd, std::size_t size, std::size_t limit, std::string& text) {
    // With a size of 500 the read asks for 501 bytes: 500 or fewer end it, 501 show that the file
    // has grown since its size was taken.
    text.resize(size + 1);
    ssize_t first;
    do {
        first = read(fd, text.data(), size + 1);
    } while (first < 0 && errno == EINTR);
    if (first < 0) return false;
    text.resize(static_cast<std::size_t>(first));
    if (static_cast<std::size_t>(first) <= size) return true;
    if (text.size() > limit) {
        // Set by hand, as no system call failed here; Read tells this case from a real read error
        // by it.
        errno = EFBIG;
        return false;
    }
    char block[65536];
    while (true) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(block, static_cast<std::size_t>(got));
        if (text.size() > limit) {
            errno = EFBIG;
            return false;
        }
    }
}

// write may take only part of the bytes, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from running forever.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

std::string CardFileName(std::string_view uid) {
    std::string stem;
    for (std::size_t i = 0; i < uid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(uid[i]);
        // "a/b" becomes "a%2Fb.vcf" and ".x" becomes "%2Ex.vcf"; without the escaped first dot
        // CardName would refuse the name. "%" itself becomes "%25", so an escape can't be mistaken
        // for plain text.
        if (SafeByte(c) && !(i == 0 && c == '.')) {
            stem += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            stem += escaped;
        }
    }
    if (stem.empty()) stem.push_back('%');  // no escape is "%" alone
    if (stem.size() > LongestStem) {
        // The 34 bytes make room for "%-" and two hashes of 16 digits, so the stem stays within
        // 160. No escape contains "%-", so a cut name can't equal an uncut one.
        stem.resize(LongestStem - 34);
        while (!stem.empty() && stem.back() == '%') stem.pop_back();
        stem += "%-";
        stem += Hex(Fnv1a(uid, 0xcbf29ce484222325ULL));
        stem += Hex(Fnv1a(uid, 0x84222325cbf29ce4ULL));
    }
    return stem + std::string(Extension);
}

// A Vdir that was moved from holds -1, so the descriptor is closed once only.
Vdir::~Vdir() {
    if (fd_ >= 0) close(fd_);
}

bool Vdir::Open(const std::string& path, std::string& error, VdirLimits limits) {
    if (fd_ >= 0) close(fd_);
    limits_ = limits;
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = Reason("cannot open the vdir", path);
        return false;
    }
    struct stat st;
    // realpath allocates its result with malloc, hence the free on both ways out; on failure the
    // message is built first, while errno still holds the cause.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr || fstat(fd_, &st) != 0) {
        error = Reason("cannot tell which folder is the vdir", path);
        std::free(real);
        return false;
    }
    realPath_ = real;
    std::free(real);
    inode_ = st.st_ino;
    return true;
}

bool Vdir::Read(const std::string& fileName, std::string& text, std::string& error) const {
    if (!CardName(fileName)) {
        error = fileName + " is no name of a card in the vdir";
        return false;
    }
    // Never waits for a FIFO and never follows a link out of the folder.
    const int fd = openat(fd_, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? fileName + " is a symbolic link, not a card"
                               : Reason("cannot open the card", fileName);
        return false;
    }
    struct stat st;
    bool ok = false;
    // The checks ask the open descriptor, not the name, so they hold for the very file that is
    // read even if the name is given to another meanwhile.
    if (fstat(fd, &st) != 0) {
        error = Reason("cannot read the card", fileName);
    } else if (!S_ISREG(st.st_mode)) {
        error = fileName + " is no regular file, not a card";
    } else if (static_cast<unsigned long long>(st.st_size) > limits_.cardBytes) {
        error = fileName + " holds more than " + std::to_string(limits_.cardBytes) +
                " bytes, more than any card needs";
    } else if (!ReadAll(fd, static_cast<std::size_t>(st.st_size), limits_.cardBytes, text)) {
        error = errno == EFBIG ? fileName + " grows past " + std::to_string(limits_.cardBytes) +
                                     " bytes while it is read"
                               : Reason("cannot read the card", fileName);
    } else {
        ok = true;
    }
    close(fd);
    return ok;
}

bool Vdir::ReadCard(const std::string& fileName, VdirCard& card, std::string& error) const {
    std::string text;
    if (!Read(fileName, text, error)) return false;
    try {
        CheckedText(text);
        card.values = ReadOneCard(text);
        card.uid = PropertyText(SplitCardLines(text), "UID");
    } catch (const InputError& e) {
        // A line number of 0 or less means the error belongs to no single line, and only the file
        // is named.
        error = fileName + (e.line > 0 ? ", line " + std::to_string(e.line) : std::string()) +
                ": " + e.message;
        return false;
    }
    card.fileName = fileName;
    // Read has accepted the name, so it is longer than the extension. A card without UID in a.vcf
    // gets the UID "a", and in List it clashes with another card whose UID is "a".
    if (card.uid.empty()) card.uid = fileName.substr(0, fileName.size() - Extension.size());
    return true;
}

bool Vdir::List(std::vector<VdirCard>& cards, std::string& error) const {
    cards.clear();
    // closedir closes the descriptor it was given, so it gets a duplicate and fd_ stays open. The
    // duplicate shares its offset with fd_, hence the rewind before reading.
    const int fd = dup(fd_);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        error = Reason("cannot list the vdir", ".");
        return false;
    }
    rewinddir(dir);
    std::vector<std::string> names;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!CardName(entry->d_name)) continue;
        // Past the limit names are still counted but no longer stored, so the message can give the
        // full number while memory stays bounded.
        if (++count <= limits_.cards) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    if (count > limits_.cards) {
        error = "the vdir holds " + std::to_string(count) + " cards, more than the " +
                std::to_string(limits_.cards) + " the database keeps";
        return false;
    }
    // readdir gives no fixed order; sorting makes the result, and the card an error names first,
    // the same on each run.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> fileOfUid;
    cards.reserve(names.size());
    for (const std::string& name : names) {
        VdirCard card;
        if (!ReadCard(name, card, error)) {
            cards.clear();
            return false;
        }
        // emplace leaves an existing entry alone, so on a duplicate UID at->second is the earlier
        // file.
        auto [at, fresh] = fileOfUid.emplace(card.uid, name);
        if (!fresh) {
            error = "the cards " + at->second + " and " + name + " have one UID";
            cards.clear();
            return false;
        }
        cards.push_back(std::move(card));
    }
    return true;
}

bool Vdir::Write(const std::string& fileName, std::string_view text, bool replace,
                 std::string& error, bool flushFolder) const {
    if (!CardName(fileName)) {
        error = fileName + " is no name of a card in the vdir";
        return false;
    }
    std::uint64_t random = 0;
    // Without random bytes the name comes from a hash of the text, started with the process id.
    // O_EXCL below makes a name already in use an error instead of overwriting that file.
    if (getrandom(&random, sizeof random, 0) != sizeof random) random ^= Fnv1a(text, getpid());
    const std::string temporary = "." + fileName + "." + Hex(random) + ".tmp";
    const int fd =
        openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Reason("cannot make a card in the vdir for", fileName);
        return false;
    }
    // The data must be on the disk before the rename; otherwise a crash could leave the card's
    // name on an incomplete file.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) {
        // The rename swaps the card in one step, so a reader sees the old card or the new one.
        // RENAME_NOREPLACE leaves the test for a taken name to the kernel, with no gap between
        // test and rename.
        ok = replace
                 ? renameat(fd_, temporary.c_str(), fd_, fileName.c_str()) == 0
                 : renameat2(fd_, temporary.c_str(), fd_, fileName.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (!ok) {
        error = errno == EEXIST ? fileName + " is already a card of the vdir"
                                : Reason("cannot write the card", fileName);
        unlinkat(fd_, temporary.c_str(), 0);
        return false;
    }
    if (flushFolder) FlushFolder();
    return true;
}

void Vdir::FlushFolder() const {
    fsync(fd_);
}

// Goes by the names alone, so it must not run while a Write to the folder is under way: that
// temporary matches too. Names are collected first and removed once the listing is closed, as
// removing entries during readdir can disturb it.
std::size_t Vdir::RemoveLeftovers() const {
    const int fd = dup(fd_);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return 0;
    }
    rewinddir(dir);  // the listing before shares the folder's offset
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir)) {
        if (WriteTemporary(entry->d_name)) leftovers.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::size_t removed = 0;
    for (const std::string& name : leftovers) removed += unlinkat(fd_, name.c_str(), 0) == 0;
    if (removed > 0) FlushFolder();
    return removed;
}

bool Vdir::Remove(const std::string& fileName, std::string& error, bool flushFolder) const {
    if (!CardName(fileName)) {
        error = fileName + " is no name of a card in the vdir";
        return false;
    }
    // A card that is already gone counts as removed, so a removal can be repeated.
    if (unlinkat(fd_, fileName.c_str(), 0) != 0 && errno != ENOENT) {
        error = Reason("cannot remove the card", fileName);
        return false;
    }
    if (flushFolder) FlushFolder();
    return true;
}

}  // namespace exchange
