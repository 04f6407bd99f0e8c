// Turning the bytes that a terminal sends into the machine's keystrokes and
// mouse events: the terminal's own key sequences (from its terminfo entry),
// the common xterm and VT forms of the cursor, editing and function keys,
// xterm's mouse reports, and typed characters in the locale's charset. Kept
// free of terminal I/O, so that it can be fed from a test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_source.h"

namespace platform {

// The DOS scan code of a letter's key, either case; 0 for anything else.
std::uint8_t LetterScan(char32_t letter);

// Key sequences that terminals send but that their terminfo entries often leave
// out (the other cursor-key mode, the Linux console's and rxvt's function keys,
// modified arrows). The decoder knows them from the start; the terminal's own
// entry may give the same bytes another meaning.
struct ExtraSequence {
    std::string_view bytes;
    std::uint8_t scan;
};
std::span<const ExtraSequence> ExtraSequences();

// Extended terminfo capabilities that name modified keys, and the scan codes
// they stand for.
struct ExtendedKeyName {
    const char* capability;
    std::uint8_t scan;
};
std::span<const ExtendedKeyName> ExtendedKeyNames();

// The standard terminfo key capabilities that the program reads, and the key
// each one is.
struct TerminfoKey {
    const char* capability;
    InputEvent event;
};
std::span<const TerminfoKey> TerminfoKeys();

// How the terminal sends typed characters: UTF-8, or the charset of the
// locale in use (the multibyte functions of the C library decode it).
enum class TypedCharset : std::uint8_t { Utf8, Locale };

// An answer of the terminal to a question the program sent it, found among
// the keys: its device attributes (DA1), whether it knows a private mode
// (DECRPM: 0 not, 1 or 3 set, 2 or 4 reset) and an entry of its palette (OSC
// 4). Never a key.
struct TerminalReport {
    enum class Kind : std::uint8_t { Attributes, Mode, Colour };
    Kind kind = Kind::Attributes;
    int number = 0;  // the mode or the palette entry
    int value = 0;   // the mode's state
    bool operator==(const TerminalReport&) const = default;
};

// What the decoder finds at the front of the input; defined with it.
struct KeySequence;
struct MouseReport;

class InputDecoder {
  public:
    // The longest key sequence or mouse report taken; longer runs of
    // parameters are no key.
    static constexpr std::size_t LongestSequence = 32;
    // The longest answer of the terminal to an operating system command
    // (a palette entry) taken; the most bytes ever held between reads, an
    // ESC before an unfinished answer included.
    static constexpr std::size_t LongestCommand = 128;

    explicit InputDecoder(TypedCharset charset = TypedCharset::Utf8);

    // A key sequence of the terminal (it begins with ESC) and the key it is,
    // instead of anything the same bytes meant before.
    void AddSequence(std::string_view bytes, InputEvent event);

    // Decodes bytes as they were read. Bytes at the end that may be the
    // beginning of a longer key (an ESC, half a sequence, part of a
    // character) are held for the next read.
    void Feed(std::string_view bytes, std::vector<InputEvent>& out);

    // Nothing more came within the escape delay: decodes what is held as it
    // stands. An ESC that nothing followed is the Escape key alone.
    void Flush(std::vector<InputEvent>& out);

    bool Holding() const { return !held_.empty(); }

    // The terminal's answers decoded since the last call, oldest first.
    std::vector<TerminalReport> TakeReports();
    std::size_t HeldBytes() const { return held_.size(); }

    // Forgets where the pointer was (the next report only sets it).
    void ResetPointer() { havePointer_ = false; }

  private:
    struct Known {
        std::string bytes;
        InputEvent event;
    };

    void Decode(bool final, std::vector<InputEvent>& out);
    std::size_t DecodeFront(std::string_view in, bool final, std::vector<InputEvent>& out);
    std::size_t DecodeAfterEscape(std::string_view in, bool final, std::vector<InputEvent>& out);
    KeySequence SequenceAt(std::string_view in, bool final) const;
    KeySequence KnownAt(std::string_view in, bool final) const;
    void Emit(const KeySequence& sequence, std::vector<InputEvent>& out);
    void DecodeMouse(const MouseReport& report, std::vector<InputEvent>& out);

    TypedCharset charset_;
    std::vector<Known> known_;
    std::string held_;
    std::vector<TerminalReport> reports_;
    bool havePointer_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
    std::uint8_t buttonsDown_ = 0;  // for the reports that say only "released"
};

}  // namespace platform
