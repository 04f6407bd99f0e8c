#include "platform/pair_marker.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <span>

#include "platform/file_read_write.h"
#include "platform/file_replace.h"
#include "platform/file_steps.h"

namespace platform::internal {
namespace {

// The marker names every temporary and the file it replaces, separated by
// NUL bytes (no path holds one), and ends with a word that shows it was
// written whole. Today's marker also names its own folder and, for each file,
// how it goes into place: R renamed onto it, C copied into it (a file with
// more than one hard link, which a rename would split from its other names).
// A save of three files says so in its head and names the third the same way.
// A marker of the older kind, without folder and placing, is still completed. Nothing in
// a marker is taken on trust: it is read as a list of the pair's own names.
constexpr std::string_view OldMarkerHead = "VELTARO PAIR";
constexpr std::string_view MarkerHead = "VELTARO PAIR 2";
constexpr std::string_view TripleMarkerHead = "VELTARO PAIR 3";
constexpr std::string_view MarkerTail = "COMPLETE";

// A marker is small: a few words and its names. A larger file, or one that
// is no regular file of its own (a link, a FIFO, a folder), is no marker of
// ours and is not read.
constexpr std::size_t LargestMarker = 8 * 4096;

std::string LowerCase(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

}  // namespace

std::string MarkerContents(const std::string& folder, const PlannedFiles& files, int count) {
    std::string s(count == MostMarkedFiles ? TripleMarkerHead : MarkerHead);
    s += '\0';
    s += folder;
    s += '\0';
    for (int i = 0; i < count; ++i) {
        const PlannedFile& f = files[i];
        s += f.placing == Placing::CopyInto ? 'C' : 'R';
        s += '\0';
        s += f.temporary;
        s += '\0';
        s += f.target;
        s += '\0';
    }
    s += MarkerTail;
    s += '\0';
    return s;
}

std::string RandomPart() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[RandomPartLength];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet this early after boot: the time and the process do,
        // since O_EXCL refuses a name that is taken all the same.
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 20) ^
                            static_cast<unsigned long>(now.tv_sec);
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            b = static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += alphabet[b % (sizeof alphabet - 1)];
    return s;
}

bool IsOwnName(const std::string& name, const std::string& prefix, std::string_view suffix) {
    const std::size_t length = prefix.size() + 1 + RandomPartLength + suffix.size();
    if (name.size() != length) return false;
    std::string lower = LowerCase(name);
    if (lower.compare(0, prefix.size(), LowerCase(prefix)) != 0) return false;
    if (lower[prefix.size()] != '.') return false;
    for (std::size_t i = 0; i < RandomPartLength; ++i) {
        char c = name[prefix.size() + 1 + i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return lower.compare(prefix.size() + 1 + RandomPartLength, std::string::npos,
                         LowerCase(std::string(suffix))) == 0;
}

namespace {

// The path with "." and empty names dropped and each ".." taking away the
// name before it, from the root: how two spellings of one name are matched.
std::string PlainPath(const std::string& path, const std::string& cwd) {
    const std::string whole = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
    std::vector<std::string_view> names;
    for (std::size_t from = 0; from <= whole.size();) {
        std::size_t to = whole.find('/', from);
        if (to == std::string::npos) to = whole.size();
        std::string_view name(whole.data() + from, to - from);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        from = to + 1;
    }
    std::string plain;
    for (std::string_view name : names) {
        plain += '/';
        plain += name;
    }
    return plain.empty() ? "/" : plain;
}

}  // namespace

OwnNames OwnNamesOf(const FilePair& pair) {
    OwnNames own;
    own.cwd = CurrentDirectory();
    auto plain = [&own](const std::string& name) {
        return name.empty() ? std::string() : PlainPath(name, own.cwd);
    };
    for (int i = 0; i < pair.Count(); ++i) {
        own.named[i] = pair.target[i];
        if (FollowLinks(own.named[i], own.final[i]) != 0) own.final[i] = own.named[i];
        own.oldTemporary[i] = pair.temporary[i];
        own.plainNamed[i] = plain(own.named[i]);
        own.plainFinal[i] = plain(own.final[i]);
        own.plainOldTemporary[i] = plain(own.oldTemporary[i]);
    }
    return own;
}

namespace {

// The pair's own name for file i that a marker's target stands for, or empty.
std::string OwnTarget(const OwnNames& own, int i, const std::string& named) {
    if (own.named[i].empty()) return {};
    const std::string plain = PlainPath(named, own.cwd);
    if (plain == own.plainFinal[i]) return own.final[i];
    if (plain == own.plainNamed[i]) return own.named[i];
    return {};
}

// The pair's own name for a temporary of file i that a marker names, or
// empty: the older fixed name, or a file's name with a random part and ".new"
// in the folder where that file is.
std::string OwnTemporary(const OwnNames& own, int i, const std::string& named) {
    if (own.named[i].empty()) return {};
    const std::string plain = PlainPath(named, own.cwd);
    if (plain == own.plainOldTemporary[i]) return own.oldTemporary[i];
    const std::string base = BaseName(plain);
    const std::pair<const std::string*, const std::string*> files[] = {
        {&own.final[i], &own.plainFinal[i]}, {&own.named[i], &own.plainNamed[i]}};
    for (const auto& [file, plainFile] : files) {
        if (DirectoryOf(plain) == DirectoryOf(*plainFile) &&
            IsOwnName(base, BaseName(*plainFile), ".new")) {
            return DirectoryOf(*file) + "/" + base;
        }
    }
    return {};
}

// A name the marker gives, moved into the folder the marker is in now when
// it was written in the marker's own folder (or the marker is of the older
// kind, which names nothing else): that folder may have been moved or
// mounted elsewhere since.
std::string Relocated(const std::string& named, const std::string& markerFolder,
                      const std::string& folderNow) {
    if (markerFolder.empty() || DirectoryOf(named) == markerFolder) {
        return folderNow + "/" + BaseName(named);
    }
    return named;
}

// The fields of a marker in their order, and which file each one is about.
enum class Field { Head, Folder, How, Temporary, Target, Tail };
struct FieldSlot {
    Field field;
    int file;
};
constexpr FieldSlot TodaysFields[] = {{Field::Head, 0},      {Field::Folder, 0}, {Field::How, 0},
                                      {Field::Temporary, 0}, {Field::Target, 0}, {Field::How, 1},
                                      {Field::Temporary, 1}, {Field::Target, 1}, {Field::Tail, 0}};
constexpr FieldSlot TripleFields[] = {{Field::Head, 0},      {Field::Folder, 0}, {Field::How, 0},
                                      {Field::Temporary, 0}, {Field::Target, 0}, {Field::How, 1},
                                      {Field::Temporary, 1}, {Field::Target, 1}, {Field::How, 2},
                                      {Field::Temporary, 2}, {Field::Target, 2}, {Field::Tail, 0}};
constexpr FieldSlot OlderFields[] = {{Field::Head, 0},   {Field::Temporary, 0},
                                     {Field::Target, 0}, {Field::Temporary, 1},
                                     {Field::Target, 1}, {Field::Tail, 0}};

// Whether text can be the start of that field, as a save stopped while it
// wrote its marker leaves it. A name or folder half written says nothing.
bool CanStart(std::string_view text, Field field) {
    switch (field) {
        case Field::Head:
            return MarkerHead.starts_with(text) || TripleMarkerHead.starts_with(text);
        case Field::How:
            return text.empty() || text == "R" || text == "C";
        case Field::Tail:
            return MarkerTail.starts_with(text);
        default:
            return true;
    }
}

// A marker's fields: each ends with a NUL (no path holds one); what follows
// the last NUL is a field whose writing was cut short, answered apart.
std::vector<std::string> SplitFields(std::string_view bytes, std::string& partial) {
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        std::size_t end = bytes.find('\0', from);
        if (end == std::string_view::npos) end = bytes.size();
        fields.emplace_back(bytes.substr(from, end - from));
        if (end == bytes.size()) break;
        from = end + 1;
    }
    partial = fields.back();
    fields.pop_back();
    return fields;
}

// Where a marker's names are read from and checked against.
struct MarkerPlace {
    const std::string& folderNow;
    const OwnNames& own;
    std::string folder;  // the folder the marker names, once read
};

// Takes one whole field into the files; false when it refuses the marker.
bool TakeField(const std::string& text, FieldSlot slot, MarkerPlace& place, PlannedFiles& files) {
    PlannedFile& f = files[slot.file];
    switch (slot.field) {
        case Field::Head:
            return text == MarkerHead || text == OldMarkerHead || text == TripleMarkerHead;
        case Field::Folder:
            place.folder = text;
            return true;
        case Field::How:
            f.placing = text == "C" ? Placing::CopyInto : Placing::Rename;
            return text == "R" || text == "C";
        case Field::Temporary:
            f.temporary =
                OwnTemporary(place.own, slot.file, Relocated(text, place.folder, place.folderNow));
            return !f.temporary.empty();
        case Field::Target:
            f.target =
                OwnTarget(place.own, slot.file, Relocated(text, place.folder, place.folderNow));
            return !f.target.empty();
        case Field::Tail:
            return text == MarkerTail;
    }
    return false;
}

// A save makes its temporaries as plain new files; a link or anything else
// under such a name was put there by somebody else.
bool TemporariesArePlainFiles(const PlannedFiles& files, int count) {
    for (int i = 0; i < count; ++i) {
        const PlannedFile& planned = files[i];
        struct stat st;
        if (::lstat(planned.temporary.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    }
    return true;
}

}  // namespace

// What a marker's bytes are, with the files it says to put into place as the
// pair's own names. folderNow: the folder the marker is in.
Verdict JudgeMarker(std::string_view bytes, const std::string& folderNow, const OwnNames& own,
                    PlannedFiles& files, int& count) {
    std::string partial;
    const std::vector<std::string> fields = SplitFields(bytes, partial);
    const bool older = !fields.empty() && fields[0] == OldMarkerHead;
    const bool triple = !fields.empty() && fields[0] == TripleMarkerHead;
    count = triple ? MostMarkedFiles : 2;
    const std::span<const FieldSlot> layout(older    ? std::span<const FieldSlot>(OlderFields)
                                            : triple ? std::span<const FieldSlot>(TripleFields)
                                                     : std::span<const FieldSlot>(TodaysFields));
    if (fields.size() > layout.size()) return Verdict::Refused;
    MarkerPlace place{folderNow, own, {}};
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!TakeField(fields[k], layout[k], place, files)) return Verdict::Refused;
    }
    if (fields.size() < layout.size()) {
        return CanStart(partial, layout[fields.size()].field) ? Verdict::CutShort
                                                              : Verdict::Refused;
    }
    if (!partial.empty()) return Verdict::Refused;
    return TemporariesArePlainFiles(files, count) ? Verdict::Complete : Verdict::Refused;
}

// Reads a marker. Answers 0 with its bytes, -1 when it is no marker to read,
// or the errno of a failure.
int ReadMarker(const std::string& path, std::string& bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP ? -1 : errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(LargestMarker)) {
        ::close(fd);
        return -1;
    }
    bytes.resize(LargestMarker + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = ReadSome(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > LargestMarker) return -1;
    bytes.resize(have);
    return 0;
}

}  // namespace platform::internal
