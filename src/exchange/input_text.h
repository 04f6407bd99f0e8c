// What every reader does first with a file: the checks that turn junk into a
// message naming the line, and the split into lines whatever ends them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/contact.h"

namespace exchange {

// The text of a file for a reader: a UTF-8 byte order mark at the start is
// dropped. Throws InputError for a file in UTF-16 or UTF-32, for a NUL byte
// and for bytes that are not UTF-8 (Latin-1 among them), naming the line.
std::string_view CheckedText(std::string_view bytes);
// Throws the InputError of CheckedText, naming line, for the first byte of
// text that is not UTF-8.
void RequireUtf8(std::string_view text, int line);
// Whether text is UTF-8 throughout.
bool IsUtf8(std::string_view text);

// Where a reader's bytes come from, a block at a time.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end. Throws InputError (line 0)
    // when the bytes cannot be read.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// How much one input may hold. The database keeps 1000 addresses; a file of
// 1000 cards with a large photo each (256 KiB) stays within the first, and
// no value of a field comes near the second.
struct InputLimits {
    std::size_t inputBytes = std::size_t{256} << 20;
    std::size_t lineBytes = std::size_t{1} << 20;
};

// The lines of an input, checked as they are read, a block at a time: a
// UTF-8 byte order mark at the start is dropped, and InputError names the
// line of the first NUL byte or byte that is not UTF-8 (Latin-1 among them),
// says so for a file in UTF-16 or UTF-32, and for a line or an input longer
// than its limit. Nothing past that point is read. Line ends as for Lines.
class InputLines {
  public:
    explicit InputLines(ByteSource& source, InputLimits limits = {});
    // Lines of bytes in memory.
    explicit InputLines(std::string_view bytes, InputLimits limits = {});
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The first block of the input as it stands (up to 64 KiB, unchecked),
    // for a guess of its format; only before the first Next.
    std::string_view Start();
    // False at the end; line stays valid until the next call.
    bool Next(std::string_view& line);
    // Passes over the empty lines that come next, counted as if Next had
    // returned each of them: Number is then the last of them.
    void SkipEmptyLines();
    // The number of the line Next returned last (1-based).
    int Number() const { return number_; }
    // Whether the line Next returned last has no byte above ASCII.
    bool Ascii() const { return ascii_; }
    const InputLimits& Limits() const { return limits_; }
    // From now on bytes above ASCII pass unchecked, for a reader that knows
    // better where they belong: a vCard decodes each value by its own
    // CHARSET, and checks the rest once its folded lines are joined.
    void LeaveCharsetToReader() { utf8_ = false; }

  private:
    class MemorySource : public ByteSource {
      public:
        explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
        std::size_t Read(char* buffer, std::size_t size) override;
        std::size_t Left() const { return bytes_.size(); }

      private:
        std::string_view bytes_;
    };
    bool Fill(std::size_t atLeast);
    void CheckStart();
    std::size_t CheckedEnd();
    std::size_t PlainTextEnd(std::size_t i);

    MemorySource memory_{{}};
    ByteSource& source_;
    InputLimits limits_;
    // The bytes read and not yet passed over: the first filled_ of buffer_.
    std::string_view Bytes() const { return std::string_view(buffer_.data(), filled_); }
    std::string buffer_;
    std::size_t filled_ = 0;
    std::size_t begin_ = 0;  // the first byte not yet returned
    std::size_t read_ = 0;   // every byte read from the source
    bool end_ = false;
    bool started_ = false;
    bool utf8_ = true;
    bool ascii_ = true;
    int number_ = 0;
};

// The lines of a text one by one: CR LF, a lone LF and a lone CR each end a
// line, so files whose line ends are mixed read as their author meant.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    // False at the end. A last line without an end counts; an empty text has
    // no lines.
    bool Next(std::string_view& line);
    // The number of the line Next returned last (1-based).
    int Number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// Compares ASCII letters without regard to case.
bool SameLetters(std::string_view a, std::string_view b);
// The text without blanks and tabs at either end.
std::string_view Trimmed(std::string_view text);

}  // namespace exchange
