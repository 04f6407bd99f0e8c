// The terminal backend: shows the machine's screen grid on a real terminal
// through ncursesw, in the alternate screen, with DOS colours, the code page 437
// glyphs and the DOS cursor shapes.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"

// ncurses' own types, declared here so that its macros stay out of every file
// that includes this header.
struct screen;
struct _win_st;

namespace platform {

// How many colours the terminal offers. Eight: the dark colours only, with bold
// for the bright foregrounds; Sixteen: all sixteen foregrounds.
enum class ColourMode : std::uint8_t { None, Eight, Sixteen };

ColourMode ChooseColourMode(int colours, int pairs);

// The curses colour number of a DOS colour 0..15. DOS counts blue as 1 and red
// as 4, curses the other way round; 8..15 are the bright ones.
short CursesColour(int dosColour);

// How a cell with a DOS attribute is drawn: a colour pair and video attributes.
// blank: the character is drawn as a space (its colour is the background's).
struct CellStyle {
    short pair = 0;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool blank = false;
    bool operator==(const CellStyle&) const = default;
};

// monochrome: the attribute means what it means on a monochrome adapter
// (underline, intense, reverse) rather than colours; always so when the
// terminal has no colours. The blink bit (7) is not shown: the background stays
// one of the eight dark colours.
CellStyle StyleOf(std::uint8_t attr, ColourMode mode, bool monochrome);

// The colour pairs the mode uses are 1..PairCount(mode); their curses colours:
struct PairColours {
    short fg;
    short bg;
    bool operator==(const PairColours&) const = default;
};
int PairCount(ColourMode mode);
PairColours ColoursOfPair(ColourMode mode, short pair);

// The text shown instead of the screen on a terminal too small for it, as lines
// that fit the width.
std::vector<std::string> SmallTerminalNotice(int width, int height);

class LinuxTerminal : public Terminal {
  public:
    // Starts ncurses on the terminal at the two descriptors and enters the
    // alternate screen. type: a terminfo name, nullptr for $TERM. The terminal
    // modes found are kept and put back by Close (and by the signal handlers,
    // through the functions below). Throws ProgramExit when the terminal
    // cannot be used.
    LinuxTerminal(const char* type, int inFd, int outFd);
    ~LinuxTerminal() override;
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    void Present(const Screen& screen) override;

    // Leaves the alternate screen, switches the mouse reports off, and puts the
    // cursor and the terminal modes back as they were. keepScreen: the grid
    // last presented is printed on the normal screen afterwards. Safe to call
    // twice.
    void Close(bool keepScreen = false);
    bool IsOpen() const { return screen_ != nullptr; }

    // Everything again: after a resize, or when the terminal was left for a
    // while (Ctrl-Z).
    void Redraw();
    // Does a redraw that a signal handler asked for.
    void ServiceSignals();
    void Bell();

    // For the keyboard, which reads through the same ncurses screen.
    void Select() const;
    int InputFd() const { return inFd_; }
    _win_st* Window() const;
    bool HasMouse() const { return mouse_; }
    ColourMode Colours() const { return colours_; }

  private:
    void ShowNotice();
    void PlaceCursor(const Cursor& cursor, int videoMode);
    void WriteRaw(const char* bytes, std::size_t length) const;
    void PrepareSignalSequences();

    int inFd_;
    int outFd_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    ::screen* screen_ = nullptr;
    termios shellModes_{};
    bool haveShellModes_ = false;
    ColourMode colours_ = ColourMode::None;
    bool mouse_ = false;
    bool shapes_ = false;  // the terminal sets cursor shapes (DECSCUSR)

    Screen shown_{};           // what stdscr holds
    bool shownValid_ = false;  // false: everything is drawn again
    bool presented_ = false;   // a screen was ever presented
    bool noticeShown_ = false;
    int cursorVisibility_ = -1;  // what curs_set was last given
    int cursorShape_ = -1;       // 0 underline, 1 block, as last sent
};

// For signal handlers; only async-signal-safe calls. They act on the terminal
// opened last, while it is open.
//   LeaveTerminalFromSignal: what Close does, from saved byte strings.
//   ReenterTerminalFromSignal: back into the program's screen after SIGCONT;
//   the next ServiceSignals redraws it.
void LeaveTerminalFromSignal();
void ReenterTerminalFromSignal();
void RequestRedrawFromSignal();

}  // namespace platform
