#include "platform/dos_files.h"

#include <dirent.h>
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

// The name of the entry in dir that matches name regardless of case; the exact
// name when it exists or when nothing matches.
std::string FindEntry(const std::string& dir, const std::string& name) {
    if (name == "." || name == "..") return name;
    std::string joined = dir;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    if (EntryExists(joined)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
        if (SameIgnoringCase(e->d_name, name)) matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (matches.empty()) return name;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

}  // namespace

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

std::string DosFiles::HostPath(std::string_view dosPath) const {
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        rest.remove_prefix(2);
    }
    bool absolute = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
    std::string path = absolute ? std::string("/") : hostStart_;

    std::string name;
    auto append = [&](bool last) {
        if (name.empty()) return;
        std::string found = FindEntry(path, name);
        if (path != "/") path += '/';
        path += found;
        name.clear();
        (void)last;
    };
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            append(false);
        } else {
            name += c;
        }
    }
    append(true);
    // A DOS path that ends in a separator names a directory; keep that visible.
    if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/') && path != "/") path += '/';
    return path;
}

bool DosFiles::Exists(std::string_view dosPath) const {
    std::string host = HostPath(dosPath);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return EntryExists(host);
}

}  // namespace platform
