#include "platform/dos_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The name of the entry in dir that matches name regardless of case (the
// first in byte order when several do); name itself when nothing matches.
std::string MatchIgnoringCase(const std::string& dir, const std::string& name,
                              FolderListings* listings) {
    if (name == "." || name == "..") return name;
    std::vector<std::string> listed;
    const std::vector<std::string>& names = listings ? listings->Names(dir) : listed;
    if (!listings) listed = FolderEntryNames(dir);
    const std::string* match = nullptr;
    for (const std::string& entry : names) {
        if (SameIgnoringCase(entry, name) && (!match || entry < *match)) match = &entry;
    }
    return match ? *match : name;
}

}  // namespace

FolderListings::FolderListings(const DosFiles& files) : files_(files), outer_(files.listings_) {
    files_.listings_ = this;
}

FolderListings::~FolderListings() {
    files_.listings_ = outer_;
}

bool FolderListings::Listed(const std::string& dir) const {
    if (outer_) return outer_->Listed(dir);
    // A folder that could not be read was not there to list: a listing holds
    // "." and ".." at least.
    const auto found = folders_.find(dir);
    return found != folders_.end() && !found->second.empty();
}

const std::vector<std::string>& FolderListings::Names(const std::string& dir) {
    // The outermost one keeps every listing, so that a folder listed while
    // an enclosed one lived is not listed again after it.
    if (outer_) return outer_->Names(dir);
    auto found = folders_.find(dir);
    if (found == folders_.end()) found = folders_.emplace(dir, FolderEntryNames(dir)).first;
    return found->second;
}

DosFiles::DosFiles(std::string hostStart) : hostStart_(std::move(hostStart)) {
    while (hostStart_.size() > 1 && hostStart_.back() == '/') hostStart_.pop_back();
    if (hostStart_.empty()) hostStart_.push_back('/');
}

std::string DosFiles::StartDirectory() const {
    std::string dos = "C:";
    if (hostStart_ == "/") return dos + "\\";
    for (char c : hostStart_) dos += (c == '/') ? '\\' : c;
    return dos;
}

namespace {

void AppendName(std::string& path, std::string_view name) {
    if (path != "/") path += '/';
    path += name;
}

// The host path of the first n names below base. When the names as given all
// exist, so does the whole path, and one look at it answers; otherwise the
// folder above is found first and the last name matched within it.
// found: whether the looks on the way showed the path there (1), not there
// (0), or did not tell (-1: a name matched in another case).
// seen: the lstat of the path, where found is 1; else untouched. A folder
// listed while the listings live is there without a look.
// folder: the path is the folder of a name not there as given, whose names
// that name is matched in next; while the listings live, the listing that
// serves the match is the look that finds the folder there.
std::string Resolve(const std::string& base, const std::vector<std::string_view>& names,
                    std::size_t n, FolderListings* listings, int& found,
                    struct stat* seen = nullptr, bool folder = false) {
    std::string exact = base;
    for (std::size_t i = 0; i < n; ++i) AppendName(exact, names[i]);
    found = n == 0 ? -1 : 1;
    if (n == 0) return exact;
    if (!seen && listings && listings->Listed(exact)) return exact;
    if (folder && listings && !listings->Names(exact).empty()) return exact;
    struct stat st;
    if (::lstat(exact.c_str(), seen ? seen : &st) == 0) return exact;
    int folderFound;
    std::string path = Resolve(base, names, n - 1, listings, folderFound, nullptr, true);
    const std::string given(names[n - 1]);
    std::string name = given;
    std::string asGiven = path;
    AppendName(asGiven, name);
    // In the folder as given, the name as given was just looked for.
    if (asGiven == exact || ::lstat(asGiven.c_str(), seen ? seen : &st) != 0) {
        name = MatchIgnoringCase(path, name, listings);
        found = name == given ? 0 : -1;
    }
    AppendName(path, name);
    return path;
}

}  // namespace

std::string DosFiles::HostPath(std::string_view dosPath) const {
    int found;
    return HostPath(dosPath, found);
}

std::string DosFiles::HostPath(std::string_view dosPath, FileLook& look) const {
    int found;
    struct stat st;
    std::string host = HostPath(dosPath, found, &st);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (found == 1) {
        look = LookFromLstat(host, st);
    } else if (found == 0) {
        look = FileLook{};
        look.final = host;
    } else {
        look = LookAt(host);
    }
    return host;
}

std::string DosFiles::HostPath(std::string_view dosPath, int& found, struct stat* seen) const {
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        rest.remove_prefix(2);
    }
    bool absolute = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
    std::vector<std::string_view> names;
    for (std::size_t from = 0; from <= rest.size();) {
        std::size_t to = rest.find_first_of("\\/", from);
        if (to == std::string_view::npos) to = rest.size();
        if (to > from) names.push_back(rest.substr(from, to - from));
        from = to + 1;
    }
    std::string path = Resolve(absolute ? std::string("/") : hostStart_, names, names.size(),
                               listings_, found, seen);
    // A DOS path that ends in a separator names a directory; keep that visible.
    if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/') && path != "/") path += '/';
    return path;
}

bool DosFiles::Exists(std::string_view dosPath) const {
    int found;
    std::string host = HostPath(dosPath, found);
    // The lookup has just looked at the name itself.
    if (found >= 0) return found == 1;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return EntryExists(host);
}

}  // namespace platform
