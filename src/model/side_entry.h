// What a record keeps beside its fields: its identity, a UID made once and
// kept for good, and the lines of the card it came from that no field of the
// record holds. It lives inside the record, so it moves with the record
// wherever the table moves it, and goes when the record goes. Its lines are
// held outside the machine's memory gauge: the modelled machine holds the
// records, and the lines a card brought along are this program's own. What
// bounds them is what brings them in: the side file's limit at a load, and
// the import's bound for each record it adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

class SideEntry {
  public:
    SideEntry() = default;
    SideEntry(const SideEntry& other) = default;
    SideEntry(SideEntry&& other) noexcept;
    SideEntry& operator=(const SideEntry& other) = default;
    SideEntry& operator=(SideEntry&& other) noexcept;

    // No identity yet: a record made since the last load or backup.
    bool Empty() const { return text_.empty(); }
    std::string_view Uid() const { return std::string_view(text_).substr(0, uidLength_); }
    // The kept card lines, each ended by a line feed.
    std::string Lines() const;
    // The same lines as the side file holds them, each after one blank.
    std::string_view Block() const { return std::string_view(text_).substr(uidLength_); }
    // lines: card lines, each ended by a line feed.
    void Assign(std::string_view uid, std::string_view lines);
    // block: lines in the side file's form, as its reader has checked them.
    void AssignBlock(std::string_view uid, std::string_view block);
    void Clear();

    // Equal records are records of equal fields: the entry goes with a record
    // but is no part of what it holds.
    bool operator==(const SideEntry&) const { return true; }

  private:
    void Store(std::string text, std::size_t uidLength);

    std::string text_;  // the UID, then the lines
    std::uint32_t uidLength_ = 0;
};

// A new identity: a random UUID (version 4), in lower case.
std::string NewIdentity();

// New identities for many records at once: the random bytes of many are
// asked of the system in one call.
class IdentityMaker {
  public:
    std::string Next();

  private:
    static constexpr std::size_t kBytes = 16;
    unsigned char pool_[256 * kBytes];
    std::size_t filled_ = 0, next_ = 0;  // the pool's bytes, and the first not used
};

}  // namespace velt
