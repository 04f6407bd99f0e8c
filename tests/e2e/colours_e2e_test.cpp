// The colours of the real binary in a terminal of 256 colours, cell by cell
// as tmux holds them, judged as stock xterm would show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/xterm_colours.h"

namespace velt::e2e {
namespace {

struct ColouredCell {
    char32_t ch;
    int fg;  // as velt::test::SgrPen has them
    int bg;
};

// A capture with escapes (capture-pane -e), row by row; the colours carry
// over from one row to the next.
std::vector<std::vector<ColouredCell>> ColouredRows(const std::string& capture) {
    std::vector<std::vector<ColouredCell>> rows(1);
    velt::test::SgrPen pen;
    for (std::size_t i = 0; i < capture.size();) {
        if (capture[i] == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::vector<int> params;
            int number = -1;
            for (i += 2; i < capture.size(); ++i) {
                const char c = capture[i];
                if (c >= '0' && c <= '9') {
                    number = (number < 0 ? 0 : number * 10) + (c - '0');
                } else if (c == ';') {
                    params.push_back(number);
                    number = -1;
                } else {
                    if (number >= 0 || !params.empty()) params.push_back(number);
                    if (c == 'm') pen.Apply(params);
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (capture[i] == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        const std::size_t start = i++;
        while (i < capture.size() && (static_cast<unsigned char>(capture[i]) & 0xC0) == 0x80) ++i;
        const std::u32string ch = Decode(capture.substr(start, i - start));
        rows.back().push_back(ColouredCell{ch.empty() ? U'?' : ch[0], pen.fg, pen.bg});
    }
    return rows;
}

// The first start shows the monochrome scheme, whose main menu has white hot
// letters on light grey: on a stock xterm's own palette (0xFFFFFF on 0xE5E5E5)
// they all but vanish. In the VGA palette, from the cube or in direct colours,
// each stands out from its background by at least 2:1.
TEST(Colours, HotLettersOfTheMainMenuStandOutInStockXtermColours) {
    const char* const picks[] = {"Edit",   "Print",           "sOrt",          "Search",
                                 "eXport", "Backup database", "Configuration", "Quit"};
    for (const std::string colorterm : {"", "truecolor"}) {
        TempDir dir;
        WriteDatabase(dir, {Person{.name = "Ada Lovelace"}, Person{.name = "Charles Babbage"}});
        TmuxSession::Options options;
        options.term = "tmux-256color";
        options.environment = {"COLORTERM=" + colorterm, "VELT_TERMINAL_PALETTE="};
        TmuxSession tmux("echo \"$TERM $(tput colors)\" > seen; exec " + Velt, dir.Path().string(),
                         options);
        ASSERT_TRUE(tmux.WaitFor("Records :   2")) << tmux.Capture();
        EXPECT_EQ(WaitForFile(dir / "seen", "tmux-256color 256\n"), "tmux-256color 256\n");
        tmux.SendKeys({"F2"});
        ASSERT_TRUE(tmux.WaitFor("Configuration")) << tmux.Capture();

        const std::string capture = tmux.Capture(true);
        const std::vector<std::vector<ColouredCell>> rows = ColouredRows(capture);
        for (const char* pick : picks) {
            const std::u32string text = Decode(pick);
            bool found = false;
            for (std::size_t y = 0; y < rows.size() && !found; ++y) {
                std::u32string line;
                for (const ColouredCell& cell : rows[y]) line.push_back(cell.ch);
                const std::size_t x = line.find(text);
                if (x == std::u32string::npos) continue;
                found = true;
                std::size_t hot = x;
                while (hot < x + text.size() && !(line[hot] >= U'A' && line[hot] <= U'Z')) ++hot;
                const ColouredCell& cell = rows[y][hot];
                const std::string where = colorterm + " " + pick;
                ASSERT_GE(cell.fg, 0) << where;  // the program's colours, not the terminal's own
                ASSERT_GE(cell.bg, 0) << where;
                const double contrast = velt::test::Contrast(velt::test::XtermRgb(cell.fg),
                                                             velt::test::XtermRgb(cell.bg));
                EXPECT_GE(contrast, 2.0) << where << ": " << cell.fg << " on " << cell.bg;
            }
            EXPECT_TRUE(found) << pick << "\n" << tmux.Capture();
        }

        tmux.SendKeys({"Escape"});
        ASSERT_TRUE(WaitUntilGone(tmux, "Configuration")) << tmux.Capture();
        tmux.SendKeys({"F10", "y", "n"});
        EXPECT_EQ(ExitStatus(tmux), 0);
    }
}

}  // namespace
}  // namespace velt::e2e
