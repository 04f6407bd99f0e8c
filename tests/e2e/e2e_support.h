// What the end-to-end runs share: reading the tmux screen by columns, bounded
// waits for what the program shows or writes, and a small database written
// byte by byte from its file layout, so that a test never trusts the
// program's own writer to tell it what the files should hold.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_program.h"
#include "support/poll_interval.h"
#include "support/tmux_session.h"
#include "values/cp437.h"
#include "values/utf8.h"

namespace velt::e2e {

using testing_support::TempDir;
using velt::test::TmuxSession;

inline const std::string Velt = VELT_BINARY_DIR "/velt";
inline const std::string HelpFile = VELT_BINARY_DIR "/VELT.HLP";

// The check mark of the menus (code page 437 character 251).
inline const std::string Check = "\u221A";

// ---- The screen, column by column ----------------------------------------

// capture-pane gives UTF-8; columns are code points (every glyph the program
// draws is one cell wide).
inline std::u32string Decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        out.push_back(cp);
    }
    return out;
}

inline std::string Encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) values::AppendUtf8(out, c);
    return out;
}

// Row (1-based) of a captured screen.
inline std::string Row(const std::string& screen, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) {
        start = screen.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return screen.substr(start, screen.find('\n', start) - start);
}

// Columns from..to (1-based, inclusive) of a row; capture-pane drops the
// blanks at the end of a row, so missing columns read as blanks.
inline std::string Text(const std::string& screen, int row, int from, int to) {
    std::u32string cells = Decode(Row(screen, row));
    cells.resize(static_cast<std::size_t>(std::max<int>(to, static_cast<int>(cells.size()))), U' ');
    return Encode(
        cells.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}

inline std::string Cell(const std::string& screen, int column, int row) {
    return Text(screen, row, column, column);
}

inline std::string Blanks(std::size_t n) {
    return std::string(n, ' ');
}

inline std::string Left(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, std::min(width, text.size()));
    return out + Blanks(width - out.size());
}

inline std::string Right(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    return Blanks(width - text.size()) + text;
}

// ---- Bounded waits ---------------------------------------------------------

inline void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls the screen until the condition holds; false when the time runs out.
inline bool WaitForScreen(TmuxSession& tmux, const std::function<bool(const std::string&)>& holds,
                          int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    testing_support::PollInterval interval;
    for (;;) {
        if (holds(tmux.Capture())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        interval.Wait();
    }
}

// Until the columns of the row starting at `column` show the text.
inline bool WaitForText(TmuxSession& tmux, int row, int column, const std::string& text,
                        int timeoutMs = 10000) {
    const int to = column + static_cast<int>(Decode(text).size()) - 1;
    return WaitForScreen(
        tmux, [&](const std::string& s) { return Text(s, row, column, to) == text; }, timeoutMs);
}

// Until the text is nowhere on the screen: how a test knows that a window or
// a menu box it closed with ESC has gone, before it sends the next key. An
// ESC that shares a read with the next key would be taken for Alt and that key.
inline bool WaitUntilGone(TmuxSession& tmux, const std::string& text, int timeoutMs = 10000) {
    return WaitForScreen(
        tmux, [&](const std::string& s) { return s.find(text) == std::string::npos; }, timeoutMs);
}

// Until rows from..to look as they did in an earlier capture (row 1 carries
// the running clock, so comparisons leave it out).
inline bool WaitForRows(TmuxSession& tmux, const std::string& earlier, int from, int to,
                        int timeoutMs = 10000) {
    return WaitForScreen(
        tmux,
        [&](const std::string& s) {
            for (int r = from; r <= to; ++r) {
                if (Row(s, r) != Row(earlier, r)) return false;
            }
            return true;
        },
        timeoutMs);
}

inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls a file until it holds the expected bytes; what it holds at the end
// ("<missing>" when there is no such file), for the test to compare.
inline std::string WaitForFile(const std::filesystem::path& path, const std::string& expected,
                               int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    testing_support::PollInterval interval;
    for (;;) {
        std::optional<std::string> bytes = ReadFile(path);
        if (bytes && *bytes == expected) return *bytes;
        if (std::chrono::steady_clock::now() >= end) return bytes ? *bytes : "<missing>";
        interval.Wait();
    }
}

// The exit status of the program in the pane. tmux 3.3 now and then marks a
// pane dead without reaping its process (a SIGCHLD it missed), and then
// never fills in the status; another SIGCHLD makes it reap.
inline std::optional<int> ExitStatus(TmuxSession& tmux, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (std::optional<int> status = tmux.WaitForExit(250)) return status;
        if (tmux.Dead()) {
            const std::string server = tmux.Format("#{pid}");
            if (!server.empty()) kill(static_cast<pid_t>(std::stoi(server)), SIGCHLD);
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    }
}

// ---- The database files ----------------------------------------------------

// One address record as the data file keeps it: dates as their "DD/MM/YY"
// text ("DD/MM/" without a year, empty for none).
struct Person {
    std::string name{}, address{}, district{}, city{}, county{}, postCode{}, telephone{};
    std::string birthdate{}, weddingAnv{};
    int refCode = 0;
    std::string information{};
};

// The eleven columns of a data line, each at its full width.
inline std::vector<std::string> Columns(const Person& p) {
    return {Left(p.name, 40),        Left(p.address, 40),
            Left(p.district, 40),    Left(p.city, 40),
            Left(p.county, 40),      Left(p.postCode, 10),
            Left(p.telephone, 20),   Left(p.birthdate, 8),
            Left(p.weddingAnv, 8),   Right(std::to_string(p.refCode), 3),
            Left(p.information, 100)};
}

inline std::string DataLine(const Person& p) {
    std::string line;
    for (const std::string& column : Columns(p)) line += column;
    return line + "\r";
}

inline std::string EndLine() {
    return "\\" + Blanks(349) + "\r";
}

inline std::string IndexEntry(const Person& p, int number) {
    std::string entry;
    for (const std::string& column : Columns(p)) entry += column.substr(0, 2);
    entry.push_back(static_cast<char>(number & 0xFF));
    entry.push_back(static_cast<char>(number >> 8));
    return entry;
}

// A saved database: every line, the end line, and an index in table order.
inline std::string DataFile(const std::vector<Person>& people) {
    std::string bytes;
    for (const Person& p : people) bytes += DataLine(p);
    return bytes + EndLine();
}

inline std::string IndexFile(const std::vector<Person>& people) {
    std::string bytes;
    for (std::size_t i = 0; i < people.size(); ++i) {
        bytes += IndexEntry(people[i], static_cast<int>(i + 1));
    }
    return bytes;
}

// DB\NAME.DTA and DB\NAME.inx in the start directory, where the default
// configuration looks.
inline void WriteDatabase(const TempDir& dir, const std::vector<Person>& people,
                          const std::string& name = "VELT") {
    dir.Write("DB/" + name + ".DTA", DataFile(people));
    dir.Write("DB/" + name + ".inx", IndexFile(people));
}

// Waits until the program has written that pair, byte for byte; a test failure
// shows what the files hold instead.
inline void ExpectDatabase(const TempDir& dir, const std::vector<Person>& people,
                           const std::string& name = "VELT") {
    const std::string data = DataFile(people);
    const std::string index = IndexFile(people);
    EXPECT_EQ(WaitForFile(dir / ("DB/" + name + ".DTA"), data), data) << name << ".DTA";
    EXPECT_EQ(WaitForFile(dir / ("DB/" + name + ".inx"), index), index) << name << ".inx";
}

// ---- The program's own questions --------------------------------------------

// The main screen is up once its key bar and its status line are drawn.
inline bool WaitForMainScreen(TmuxSession& tmux) {
    return tmux.WaitFor(" F1 Help  F2 Menu F3 Add") && tmux.WaitFor("Records :");
}

// Alt-B and Y: the database is written once the question has gone.
inline void BackUp(TmuxSession& tmux) {
    tmux.SendKeys({"M-b"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Backup Database ?")) << tmux.Capture();
}

// F10, Y, and the answer to the backup question; the program must end with 0
// and give the terminal back its normal screen.
inline void Quit(TmuxSession& tmux, const std::string& backup) {
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor(" Quit Program Now? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({backup});
    EXPECT_EQ(ExitStatus(tmux), 0) << tmux.Capture();
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
}

// F6, "All" and "File": the file name typed at the prompt and Enter pressed.
// What comes next (the print, or a refusal) is the caller's to wait for.
inline void PrintAllToFile(TmuxSession& tmux, const std::string& name) {
    tmux.SendKeys({"F6"});
    ASSERT_TRUE(tmux.WaitFor("═ Print ═")) << tmux.Capture();
    tmux.SendKeys({"a"});
    ASSERT_TRUE(tmux.WaitFor(" Dump to Printer of File ? [P/F] ")) << tmux.Capture();
    tmux.SendKeys({"f"});
    ASSERT_TRUE(tmux.WaitFor("Path & Filename :")) << tmux.Capture();
    tmux.SendLiteral(name);
    tmux.SendKeys({"Enter"});
}

// ---- Help pages --------------------------------------------------------------

// Line (1-10) of a page of VELT.HLP as the help window shows it at column 5:
// the first length-byte characters, blank to 70 columns.
inline std::string HelpLine(const std::string& helpFile, int page, int line) {
    const std::size_t at =
        static_cast<std::size_t>(page - 1) * 710 + static_cast<std::size_t>(line - 1) * 71;
    if (helpFile.size() < at + 71) return "<no such page>";
    const auto length = static_cast<unsigned char>(helpFile[at]);
    std::string shown = values::Cp437ToUtf8(helpFile.substr(at + 1, length));
    return shown + Blanks(70 - std::min<std::size_t>(length, 70));
}

}  // namespace velt::e2e
