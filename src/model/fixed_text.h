// A text of at most N characters held inside its owner, so a record and its
// texts are one block of memory and copying a record allocates nothing.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace velt {

template <std::size_t N>
class FixedText {
    static_assert(N > 0 && N <= 255, "the length is held in one byte");

  public:
    static constexpr std::size_t npos = std::string_view::npos;

    constexpr FixedText() noexcept = default;
    // Anything that reads as a text; what does not fit is cut off, as a
    // field keeps only the characters its width holds.
    FixedText(std::string_view text) noexcept { assign(text); }
    FixedText(const char* text) noexcept : FixedText(std::string_view(text)) {}
    FixedText(const std::string& text) noexcept : FixedText(std::string_view(text)) {}

    FixedText& operator=(std::string_view text) noexcept { return assign(text); }
    FixedText& operator=(const char* text) noexcept { return assign(std::string_view(text)); }
    FixedText& operator=(const std::string& text) noexcept {
        return assign(std::string_view(text));
    }

    FixedText& assign(std::string_view text) noexcept {
        const std::size_t n = text.size() < N ? text.size() : N;
        // memmove: the text may be a view of this very field.
        if (n != 0) std::memmove(chars_, text.data(), n);
        length_ = static_cast<std::uint8_t>(n);
        return *this;
    }

    // Lengthens with fill (up to N) or shortens, as std::string::resize.
    void resize(std::size_t n, char fill = '\0') noexcept {
        if (n > N) n = N;
        if (n > length_) std::memset(chars_ + length_, fill, n - length_);
        length_ = static_cast<std::uint8_t>(n);
    }

    constexpr std::size_t size() const noexcept { return length_; }
    constexpr bool empty() const noexcept { return length_ == 0; }

    constexpr const char* data() const noexcept { return chars_; }
    constexpr const char* begin() const noexcept { return chars_; }
    constexpr const char* end() const noexcept { return chars_ + length_; }
    constexpr char operator[](std::size_t i) const noexcept { return chars_[i]; }

    constexpr std::string_view view() const noexcept { return {chars_, length_}; }
    constexpr operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    // As std::string::substr, but a view: throws std::out_of_range when pos
    // lies beyond the end.
    constexpr std::string_view substr(std::size_t pos = 0, std::size_t count = npos) const {
        return view().substr(pos, count);
    }
    // Negative, zero or positive as std::string::compare: by unsigned
    // character codes, a text that begins the other being the smaller.
    constexpr int compare(std::string_view other) const noexcept { return view().compare(other); }

    // Only the characters within the length count; what lies beyond it is
    // left over from longer texts and means nothing. Texts of any width
    // compare by a template, so that a string literal has just one way to
    // be compared: as a view.
    template <std::size_t M>
    friend constexpr bool operator==(const FixedText& a, const FixedText<M>& b) noexcept {
        return a.view() == b.view();
    }
    friend constexpr bool operator==(const FixedText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    template <std::size_t M>
    friend constexpr std::strong_ordering operator<=>(const FixedText& a,
                                                      const FixedText<M>& b) noexcept {
        return a.compare(b.view()) <=> 0;
    }
    friend constexpr std::strong_ordering operator<=>(const FixedText& a,
                                                      std::string_view b) noexcept {
        return a.compare(b) <=> 0;
    }

    friend std::ostream& operator<<(std::ostream& out, const FixedText& text) {
        return out << text.view();
    }
    // How a failing test shows the text: quoted, so trailing blanks show.
    friend void PrintTo(const FixedText& text, std::ostream* out) {
        *out << '"' << text.view() << '"';
    }

  private:
    std::uint8_t length_ = 0;
    char chars_[N] = {};
};

}  // namespace velt
