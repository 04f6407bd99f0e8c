// DOS-style file names on a Linux file system. Paths use "\" (or "/") between
// names, may start with a drive ("C:"), and every name is matched without
// regard to case: an existing entry is found whatever case it was created in,
// and a new one is created with the name as given. Every drive is the one root
// of the Linux file system; a relative path starts in the start directory.
#pragma once

#include <string>
#include <string_view>

namespace platform {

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

    // Any directory entry of that name, directories included.
    bool Exists(std::string_view dosPath) const;

  private:
    std::string hostStart_;
};

}  // namespace platform
