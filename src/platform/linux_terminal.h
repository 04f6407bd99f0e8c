// The terminal backend: shows the machine's screen grid on a real terminal, in
// the alternate screen, with DOS colours, the code page 437 glyphs and the DOS
// cursor shapes. The terminal's terminfo entry names its strings; the program
// sets its modes itself, the keyboard reads the keys itself, and the grid goes
// out through the painter.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux_keys.h"
#include "platform/machine.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_painter.h"
#include "platform/terminfo_entry.h"

namespace platform {

// The text shown instead of the screen on a terminal too small for it, as lines
// that fit the width.
std::vector<std::string> SmallTerminalNotice(int width, int height);

// How the colours go out to the terminfo entry set up last, named type, in the environment of the
// program: $COLORTERM and $VELT_TERMINAL_PALETTE. colours: how many the terminal has, when it said
// so itself; otherwise the entry's number.
ColourNames TerminfoColourNames(const char* type, int colours = -1);

// The painter's strings from the terminfo entry set up last. colours falls
// back to None when the entry cannot set colours. shapes: the entry's cursor
// shapes are wanted. names: how sixteen colours are named; the entry's own
// strings for Palette.
TerminalCodes TerminfoCodes(ColourMode& colours, bool shapes,
                            ColourNames names = ColourNames::Palette);

class LinuxTerminal : public Terminal {
  public:
    // Loads the terminal's entry and sets the program's modes on the
    // terminal at the two descriptors; the program's screen (the alternate
    // screen, the keypad mode, the mouse reports) opens with the first
    // Present, in the same write, and nothing reaches the terminal before it
    // but console lines and the questions. type: a terminfo name, nullptr for $TERM. The terminal
    // modes found are kept and put back by Close (and by the signal handlers,
    // through the functions below). Throws ProgramExit when the terminal
    // cannot be used.
    LinuxTerminal(const char* type, int inFd, int outFd);
    ~LinuxTerminal() override;
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    void Present(const Screen& screen) override;

    // A console line (code page 437), in the locale's charset with its
    // control characters written out visibly: on the normal screen at once
    // while the program's screen is not open yet, else once it has closed.
    // Where the program's screen is cleared at the end (no alternate screen),
    // the lines written before it opened come again after it.
    void WriteConsoleLine(std::string_view line) override;

    // Opens the program's screen now, if it is not open yet (Present and
    // Bell open it in the same write as their own bytes).
    void OpenScreen();

    // Leaves the alternate screen, switches the mouse reports off, and puts the
    // cursor and the terminal modes back as they were; then the console lines
    // held for the normal screen. keepScreen: the grid last presented is
    // printed on the normal screen afterwards. Safe to call twice.
    void Close(bool keepScreen = false);
    bool IsOpen() const { return entry_.Loaded(); }

    // Everything again: after a resize, or when the terminal was left for a
    // while (Ctrl-Z).
    void Redraw();
    // Does a redraw that a signal asked for (SIGWINCH, SIGCONT: noted by a
    // handler, or read by the key wait), in the window's size of now.
    void ServiceSignals();
    void Bell();

    // What the terminal is asked before the first screen, because its entry
    // does not tell (an xterm-like one: which of the private modes the program
    // would set it knows, and with fewer than 256 colours in its entry, whether
    // it has colour 255), with a request for its attributes last, which every
    // terminal answers: empty when nothing is asked. The keyboard sends it and
    // reads the answers among the keys.
    std::string Questions() const;
    // The answers that came in time: the modes the terminal knows are set for
    // the run, and a terminal with colour 255 is given the VGA palette as a
    // 256-colour one is.
    void TakeAnswers(const std::vector<TerminalReport>& answers);
    void Ask(const std::string& questions) const { WriteRaw(questions.data(), questions.size()); }
    // The answers are needed before the program's screen opens or a key is
    // read, and are read before the terminal is given back so that none
    // reaches the shell: take is called once, by the first AwaitAnswers
    // (none: nothing is awaited).
    void AwaitAnswersWith(std::function<void()> take) { awaitAnswers_ = std::move(take); }
    void AwaitAnswers();

    // The notice of a terminal too small for the screen is up: the keyboard
    // drops what is typed until a resize takes it away.
    bool TooSmall() const { return noticeShown_; }

    // For the keyboard, which reads the key sequences from the same terminfo
    // entry and the typed characters in the same charset.
    void Select() const;
    int InputFd() const { return inFd_; }
    const std::string& Charset() const { return charset_; }
    bool HasMouse() const { return mouse_; }
    ColourMode Colours() const { return colours_; }
    ColourNames Names() const { return names_; }
    // The byte that the terminal's interrupt character (Ctrl-C) now arrives
    // as, instead of a SIGINT; -1 when the terminal has none.
    int InterruptCharacter() const { return interrupt_; }

  private:
    void ShowNotice();
    void LeaveScreen();
    void WriteConsoleLines(std::size_t from) const;
    void WriteRaw(const char* bytes, std::size_t length) const;
    void Send();
    void PrepareSignalSequences();
    void FollowWindowSize();
    void TakeProgramModes();
    void QueueOpening();
    bool HasColours() const;
    std::string MouseReports(bool on) const;
    void PrepareScreenSequences();
    std::string ClearToBottom() const;
    std::string ModesOn() const;
    void MakePainter(ColourNames names);

    int inFd_;
    int outFd_;
    TerminfoEntry entry_;
    termios shellModes_{};
    bool haveShellModes_ = false;
    termios programModes_{};
    bool haveProgramModes_ = false;
    int rows_ = 0;  // the window's size
    int columns_ = 0;
    ColourMode colours_ = ColourMode::None;
    ColourNames names_ = ColourNames::Palette;
    bool mouse_ = false;
    int interrupt_ = -1;
    bool shapes_ = false;        // the terminal sets cursor shapes (DECSCUSR)
    bool motion_ = false;        // motion reports (mode 1003) are set for the run
    bool motionWanted_ = false;  // and are to be, once the screen opens
    std::string altModes_;       // xterm's Alt-sends-ESC modes for the run: "1036;1039"
    std::vector<int> askModes_;  // the private modes to ask the terminal about
    bool askPalette_ = false;    // the terminal is asked whether it has colour 255
    std::string type_;           // the terminfo name
    bool clearAtEnd_ = false;    // no alternate screen: cleared on the way out
    bool screenOpen_ = false;    // the program's screen has been opened
    std::string opening_;        // what opens it, until its first update goes out
    std::string charset_;        // the locale's, nl_langinfo(CODESET)
    // Takes the answers to the questions while they are awaited.
    std::function<void()> awaitAnswers_;

    // The screen goes out through the painter, which sends only the cells
    // that changed.
    std::optional<TerminalPainter> painter_;
    std::string output_;      // the bytes of one update
    Screen shown_{};          // the screen last presented
    bool presented_ = false;  // a screen was ever presented
    bool noticeShown_ = false;

    // The console lines, as they go out; the first consoleShown_ of them went
    // out before the program's screen opened.
    std::vector<std::string> consoleLines_;
    std::size_t consoleShown_ = 0;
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
