// DOS-style file names on a Linux file system. Paths use "\" (or "/") between
// names, may start with a drive ("C:"), and every name is matched without
// regard to case: an existing entry is found whatever case it was created in,
// and a new one is created with the name as given. Every drive is the one root
// of the Linux file system; a relative path starts in the start directory.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read_write.h"

namespace platform {

class DosFiles;

// While one lives, each folder that a case-blind lookup looks into is listed
// once and its listing serves every later question about it: the many
// names a start asks after (leftovers and temporaries of a save, markers,
// recovery folders, the help file) cost one listing of each folder. A name
// is always looked for as given first, so a file made meanwhile under its
// own name is found. One made while another lives uses that one's listings,
// and leaves those it makes to it.
class FolderListings {
  public:
    explicit FolderListings(const DosFiles& files);
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // The names in the folder, listed at the first question.
    const std::vector<std::string>& Names(const std::string& dir);
    // Whether the folder has been listed: it was there then.
    bool Listed(const std::string& dir) const;

  private:
    const DosFiles& files_;
    FolderListings* outer_;
    std::map<std::string, std::vector<std::string>> folders_;
};

class DosFiles {
  public:
    // hostStart: the Linux directory that is current when the program starts.
    explicit DosFiles(std::string hostStart);

    // The start directory in DOS form: "C:" and the path with "\", ending in
    // "\" only at the root ("C:\").
    std::string StartDirectory() const;
    const std::string& HostStart() const { return hostStart_; }

    // The Linux path that a DOS path names, with each existing name found
    // regardless of case.
    std::string HostPath(std::string_view dosPath) const;
    // The same, and what the name is there, from the lookup's own looks
    // where they tell (one more look where they do not).
    std::string HostPath(std::string_view dosPath, FileLook& look) const;

    // Any directory entry of that name, directories included.
    bool Exists(std::string_view dosPath) const;

  private:
    friend class FolderListings;
    std::string HostPath(std::string_view dosPath, int& found, struct stat* seen = nullptr) const;
    std::string hostStart_;
    mutable FolderListings* listings_ = nullptr;
};

}  // namespace platform
