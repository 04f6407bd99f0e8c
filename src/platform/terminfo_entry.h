// One terminal's terminfo entry, loaded with the C library of terminfo alone
// (no curses screen: the program sets the terminal's modes and sends its
// screen itself). The entry selected last answers tigetstr, tigetnum and
// tigetflag.
#pragma once

// terminfo's own type, declared here so that term.h's macros stay out of
// every file that includes this header.
struct term;

namespace platform {

class TerminfoEntry {
  public:
    TerminfoEntry() = default;
    ~TerminfoEntry();
    TerminfoEntry(const TerminfoEntry&) = delete;
    TerminfoEntry& operator=(const TerminfoEntry&) = delete;

    // Loads the entry of the named terminal type, which then answers; fd:
    // the terminal's output. False when there is no such entry.
    bool Load(const char* type, int fd);
    // The entry answers again, after another was loaded.
    void Select() const;
    void Free();
    bool Loaded() const { return entry_ != nullptr; }

  private:
    ::term* entry_ = nullptr;
};

}  // namespace platform
