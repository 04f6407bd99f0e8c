// A vdir: a folder of cards, one vCard to a file named NAME.vcf, the layout
// that vdirsyncer and khard share. Only the folder itself is touched: the
// names its listing gives are used as names in it and nowhere else, no link
// is followed, and every file is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/contact.h"

namespace exchange {

struct VdirLimits {
    std::size_t cards = 1000;                      // the cards a vdir may hold
    std::size_t cardBytes = std::size_t{1} << 20;  // the bytes of one card, its photo included
};

// One card of the folder.
struct VdirCard {
    std::string fileName;  // "NAME.vcf", a name in the folder
    std::string uid;       // its UID, or the file's name without .vcf when it has none
    Contact values;
};

// The name of the card of that UID: the UID itself when it is made of
// letters, digits and "-_.@" only (not beginning with "."); other bytes as
// "%" and two hex digits, so that two UIDs never share a name; a UID whose
// name would be long is cut and given a hash of the whole. Never a path.
std::string CardFileName(std::string_view uid);

class Vdir {
  public:
    Vdir() = default;
    ~Vdir();
    Vdir(const Vdir&) = delete;
    Vdir& operator=(const Vdir&) = delete;
    Vdir(Vdir&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          limits_(other.limits_),
          realPath_(std::move(other.realPath_)),
          inode_(other.inode_) {}

    // The folder the user chose; false with the reason in error.
    bool Open(const std::string& path, std::string& error, VdirLimits limits = {});

    // The open folder's absolute path, links and "." and ".." resolved (the
    // same for every spelling of it), and its inode number (another for a
    // folder made again under that path).
    const std::string& RealPath() const { return realPath_; }
    std::uint64_t Inode() const { return inode_; }

    // Every card of the folder, each read through the vCard reader. Names
    // that do not end in ".vcf" and names beginning with "." (temporaries)
    // are passed over; a ".vcf" that is no regular file (a link, a folder, a
    // FIFO), a card past the size bound, a file that is not exactly one card,
    // two cards of one UID and more cards than the bound are refused: false
    // with the reason (and the count) in error, and nothing is returned.
    bool List(std::vector<VdirCard>& cards, std::string& error) const;

    // The bytes of one card, within the size bound.
    bool Read(const std::string& fileName, std::string& text, std::string& error) const;
    // The card read through the vCard reader.
    bool ReadCard(const std::string& fileName, VdirCard& card, std::string& error) const;

    // Writes the card as vdir readers expect: a temporary in the folder,
    // flushed, renamed onto the name, the folder flushed (or, with
    // flushFolder false, left to FlushFolder once many cards are written).
    // With replace false, a name already taken is refused and nothing is
    // written.
    bool Write(const std::string& fileName, std::string_view text, bool replace, std::string& error,
               bool flushFolder = true) const;
    bool Remove(const std::string& fileName, std::string& error, bool flushFolder = true) const;
    // The folder's names on the disk as the writes and removals left them.
    void FlushFolder() const;
    // Removes the temporaries of writes that were cut short (a process
    // killed between its write and its rename), and nothing else; answers
    // how many.
    std::size_t RemoveLeftovers() const;

  private:
    int fd_ = -1;
    VdirLimits limits_;
    std::string realPath_;
    std::uint64_t inode_ = 0;
};

}  // namespace exchange
