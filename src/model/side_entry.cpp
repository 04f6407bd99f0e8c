/*
 * Keeps a record's identity and its card lines in one string, and makes new identities. The
 * identity comes first and the lines follow in the side file's form; uidLength_ alone says where
 * they part, so Store sets both together. Assign brings plain card lines into that form and Lines
 * brings them back. A new identity is 16 random bytes from the system, or bytes mixed from the
 * clock when it gives none, which IdentityOf writes as text.
 */
#include "model/side_entry.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace velt {

// The entry left behind has no identity.
SideEntry::SideEntry(SideEntry&& other) noexcept
    : text_(std::move(other.text_)), uidLength_(other.uidLength_) {
    // A moved-from string may hold anything, and Empty looks at the text alone, so both members
    // are reset.
    other.text_.clear();
    other.uidLength_ = 0;
}

SideEntry& SideEntry::operator=(SideEntry&& other) noexcept {
    if (this != &other) {
        text_ = std::move(other.text_);
        uidLength_ = other.uidLength_;
        other.text_.clear();
        other.uidLength_ = 0;
    }
    return *this;
}

void SideEntry::Store(std::string text, std::size_t uidLength) {
    text_ = std::move(text);
    uidLength_ = static_cast<std::uint32_t>(uidLength);
}

void SideEntry::Assign(std::string_view uid, std::string_view lines) {
    std::string text(uid);
    // The UID ab with the lines X and Y becomes "ab X\n Y\n" with a length of 2. A last line
    // without a line feed is given one.
    for (std::size_t from = 0; from < lines.size();) {
        std::size_t end = lines.find('\n', from);
        if (end == std::string_view::npos) end = lines.size();
        text += ' ';
        text.append(lines.substr(from, end - from));
        text += '\n';
        from = end + 1;
    }
    Store(std::move(text), uid.size());
}

void SideEntry::AssignBlock(std::string_view uid, std::string_view block) {
    std::string text;
    text.reserve(uid.size() + block.size());
    text.append(uid);
    text.append(block);
    Store(std::move(text), uid.size());
}

std::string SideEntry::Lines() const {
    const std::string_view block = Block();
    std::string lines;
    lines.reserve(block.size());
    for (std::size_t from = 0; from < block.size();) {
        std::size_t end = block.find('\n', from);
        // The count takes in the line feed: for " X\n" at 0, end is 2 and the two characters from
        // 1 are kept. The step to the next line counts on a line feed ending each line.
        lines.append(block.substr(from + 1, end - from));
        from = end + 1;
    }
    return lines;
}

void SideEntry::Clear() {
    text_ = std::string();
    uidLength_ = 0;
}

namespace {

// No entropy yet this early after boot: the time and the process still make
// an identity that no other record has.
void FillFromClock(unsigned char* bytes, std::size_t n) {
    // Counts the calls, so that two within one clock reading start from different numbers.
    static unsigned long counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(now.tv_sec) << 30) ^
                        (static_cast<unsigned long>(::getpid()) << 12) ^ ++counter;
    for (std::size_t i = 0; i < n; ++i) {
        mix = mix * 6364136223846793005ul + 1442695040888963407ul;
        // The higher bits are taken, as the low bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<unsigned char>(mix >> 33);
    }
}

std::string IdentityOf(unsigned char* bytes) {
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string uid;
    uid.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
        uid += hex[bytes[i] >> 4];
        uid += hex[bytes[i] & 15];
    }
    return uid;
}

}  // namespace

std::string NewIdentity() {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        FillFromClock(bytes, sizeof bytes);
    }
    return IdentityOf(bytes);
}

std::string IdentityMaker::Next() {
    if (filled_ - next_ < kBytes) {
        // The pool refilled; a call cut short gives what it got.
        const ssize_t n = ::getrandom(pool_, sizeof pool_, GRND_NONBLOCK);
        // Only whole identities count: 100 bytes give 96, enough for six. A failed call gives
        // none, and the clock then fills just one.
        filled_ = n > 0 ? static_cast<std::size_t>(n) / kBytes * kBytes : 0;
        if (filled_ == 0) {
            FillFromClock(pool_, kBytes);
            filled_ = kBytes;
        }
        next_ = 0;
    }
    unsigned char* bytes = pool_ + next_;
    next_ += kBytes;
    return IdentityOf(bytes);
}

}  // namespace velt
