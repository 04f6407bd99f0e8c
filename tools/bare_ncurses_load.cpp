// A yardstick for velt_ptymeter: about the least a curses program can do to
// show the same database. It reads DB/VELT.DTA (or the file named), shows a
// status line with a running clock, the first records one to a row, a key bar
// and a title, and moves a highlight bar with Up and Down within the page.
// F10 or q ends it.
//
//     bare_ncurses_load [FILE]
//
// Its start-up time and its bytes per key are what curses itself costs;
// whatever velt costs beyond them is ours.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kFirstRow = 3;
constexpr int kPageRows = 19;
constexpr int kRowWidth = 75;

std::vector<std::string> LoadLines(const char* path) {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return lines;
    std::string data;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\r' || data[i] == '\n') {
            if (i > start) lines.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

void DrawRow(const std::vector<std::string>& lines, int index, bool current) {
    std::string text = index < static_cast<int>(lines.size()) ? lines[index] : std::string();
    text.resize(kRowWidth, ' ');
    for (char& c : text) {
        // The data file may hold any byte; only printable ones go out.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = ' ';
    }
    attrset(COLOR_PAIR(current ? 2 : 1));
    mvaddstr(kFirstRow + index, 2, text.c_str());
}

void DrawClock() {
    // Not time(): it reads the kernel's coarse clock, which still holds the
    // old second for a few milliseconds after the turn, just when the
    // timeout below wakes us.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    attrset(COLOR_PAIR(3));
    mvaddstr(0, 70, text);
}

int MillisecondsToNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return 1000 - static_cast<int>(now.tv_nsec / 1000000L);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "DB/VELT.DTA";
    std::setlocale(LC_CTYPE, "");
    const std::vector<std::string> lines = LoadLines(path);

    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        std::fprintf(stderr, "bare_ncurses_load: cannot use this terminal\n");
        return 1;
    }
    set_term(screen);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, COLOR_BLACK, COLOR_WHITE);
    init_pair(3, COLOR_BLACK, COLOR_CYAN);

    attrset(COLOR_PAIR(3));
    mvhline(0, 0, ' ', COLS);
    mvprintw(0, 0, "Records : %zu", lines.size());
    DrawClock();
    int current = 0;
    const int rows =
        static_cast<int>(lines.size()) < kPageRows ? static_cast<int>(lines.size()) : kPageRows;
    for (int i = 0; i < rows; ++i) DrawRow(lines, i, i == current);
    attrset(COLOR_PAIR(1));
    mvaddstr(23, 0, " F1 Help  F2 Menu F3 Add F4 Modify F5 Delete F6 Print F7 Tag  F8 UnTag");
    attrset(COLOR_PAIR(3));
    mvaddstr(24, 0, " Bare curses list");

    for (;;) {
        DrawClock();
        refresh();
        timeout(MillisecondsToNextSecond());
        const int key = getch();
        if (key == 'q' || key == KEY_F(10)) break;
        const int before = current;
        if (key == KEY_DOWN && current + 1 < rows) ++current;
        if (key == KEY_UP && current > 0) --current;
        if (current != before) {
            DrawRow(lines, before, false);
            DrawRow(lines, current, true);
        }
    }
    endwin();
    delscreen(screen);
    return 0;
}
