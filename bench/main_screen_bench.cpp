// The program's own work for one navigation key on the main screen with a
// full table of 1000 records: the operation itself, the loop's renumbering of
// positions, and the terminal backend's painting of the changed cells into the
// bytes for an xterm-256color terminal.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "model/colours.h"
#include "model/record_table.h"
#include "platform/headless.h"
#include "platform/linux_terminal.h"
#include "platform/terminal_painter.h"
#include "screens/main_screen.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/toolkit.h"

// After everything else: its macros would rename what the headers above declare.
#include <curses.h>
#include <term.h>

namespace {

platform::TerminalPainter XtermPainter() {
    int error = 0;
    if (setupterm("xterm-256color", -1, &error) != OK)
        throw std::runtime_error("no xterm-256color");
    platform::ColourMode colours = platform::ColourMode::Sixteen;
    // Its colours as xterm-256color gets them: the VGA palette in the cube.
    return platform::TerminalPainter(
        platform::TerminfoCodes(colours, true, platform::ColourNames::Cube), colours);
}

const std::string First[] = {"Anne", "Bartholomew", "Cecily", "Dai", "Eleanor", "Fitz", "Gwen"};
const std::string Last[] = {"Abbott", "Brown",    "Carrington", "Dee",     "Evans", "Fforde",
                            "Grey",   "Hamilton", "Ives",       "Jenkins", "Kay"};

struct Program {
    Program() : machine(std::filesystem::temp_directory_path().string()), painter(XtermPainter()) {
        velt::ChooseColourScheme(palette, 2);
        for (int i = 1; i <= velt::MaxRecords; ++i) {
            velt::AddressRecord r;
            // Varied texts, so that neighbouring records differ in most cells
            // as real ones do, and loaded-style names padded to their width.
            std::string n = std::to_string(i);
            r.Name = ui::LeftJustify(First[i % 7] + " " + Last[(i / 7) % 11] + " " + n, 40);
            r.Address = n + " " + Last[(i / 3) % 11] + " Street";
            r.District = First[(i / 5) % 7] + "field";
            r.City = Last[i % 11] + "ton";
            r.County = Last[(i / 2) % 11] + "shire";
            r.PostCode = "AB" + n + " 2CD";
            r.Telephone = "01632 " + std::to_string(960000 + i * 37);
            r.Birthdate = static_cast<ui::DateNumber>(28489 + i * 13);
            r.WeddingAnv = static_cast<ui::DateNumber>(i % 367);
            r.RefCode = static_cast<std::uint16_t>(i);
            r.Information = std::string(100, 'i');
            r.Tagged = i % 7 == 0;
            velt::CreateRecord(book, r, i);
        }
        book.RecordCount = velt::MaxRecords;
        velt::SetLayout(view, 1);
        view.TopIndex = 1;
        book.CurrentIndex = 1;
        velt::DrawMainScreen(tk, book, view, palette, machine.memory);
        Turn();
    }

    // What the main loop does around the key: renumber, then present. The
    // bytes the terminal would get.
    long Turn() {
        velt::RenumberPositions(book);
        out.clear();
        painter.Paint(machine.machine.screen, out);
        return static_cast<long>(out.size());
    }

    // Puts the screen into a state without timing it.
    void Settle() {
        velt::RedrawRecords(tk, book, view, palette);
        Turn();
    }

    platform::HeadlessMachine machine;
    ui::Toolkit tk{machine.machine};
    platform::TerminalPainter painter;
    std::string out;
    velt::AddressBook book;
    velt::MainView view;
    velt::Palette palette;
};

Program& TheProgram() {
    static Program program;
    return program;
}

void Report(benchmark::State& state, long keys, long bytes) {
    state.SetItemsProcessed(keys);
    state.counters["bytes/key"] =
        benchmark::Counter(keys ? static_cast<double>(bytes) / static_cast<double>(keys) : 0.0);
}

void ToLayout(int layout, int top, int current) {
    ui::Toolkit& tk = TheProgram().tk;
    velt::AddressBook& book = TheProgram().book;
    velt::MainView& view = TheProgram().view;
    const velt::Palette& palette = TheProgram().palette;
    velt::SetLayout(view, layout);
    view.TopIndex = top;
    book.CurrentIndex = current;
    velt::DrawStatus(tk, book, view, palette, TheProgram().machine.memory);
    TheProgram().Settle();
}

// Down and Up inside the page: the highlight moves, nothing scrolls.
void BM_DownUpWithinPage(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    ToLayout(1, 1, 1);
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        velt::NextRecord(tk, book, view, palette);
        bytes += p.Turn();
        velt::PreviousRecord(tk, book, view, palette);
        bytes += p.Turn();
        keys += 2;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_DownUpWithinPage);

// The same keys without the loop's renumbering and the painting: the main
// screen's own share.
void BM_DownUpWithinPageDrawingOnly(benchmark::State& state) {
    ui::Toolkit& tk = TheProgram().tk;
    velt::AddressBook& book = TheProgram().book;
    velt::MainView& view = TheProgram().view;
    const velt::Palette& palette = TheProgram().palette;
    ToLayout(1, 1, 1);
    for (auto _ : state) {
        velt::NextRecord(tk, book, view, palette);
        velt::PreviousRecord(tk, book, view, palette);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_DownUpWithinPageDrawingOnly);

// Down on the last record of the page, so every key scrolls by one record.
void BM_DownScrolling(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    int layout = static_cast<int>(state.range(0));
    auto restart = [&] { ToLayout(layout, 1, view.PageSize); };
    restart();
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        if (book.CurrentIndex == book.RecordCount) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        velt::NextRecord(tk, book, view, palette);
        bytes += p.Turn();
        ++keys;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_DownScrolling)->Arg(1)->Arg(3)->Arg(4);

// Up on the first record of the page, so every key scrolls back by one record.
void BM_UpScrolling(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    int layout = static_cast<int>(state.range(0));
    auto restart = [&] {
        velt::SetLayout(view, layout);
        ToLayout(layout, book.RecordCount - view.PageSize + 1,
                 book.RecordCount - view.PageSize + 1);
    };
    restart();
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        if (book.CurrentIndex == 1) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        velt::PreviousRecord(tk, book, view, palette);
        bytes += p.Turn();
        ++keys;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_UpScrolling)->Arg(1)->Arg(3)->Arg(4);

// End then Home: two redraws of the whole record area.
void BM_EndHome(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    ToLayout(static_cast<int>(state.range(0)), 1, 1);
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        velt::LastRecord(tk, book, view, palette);
        bytes += p.Turn();
        velt::FirstRecord(tk, book, view, palette);
        bytes += p.Turn();
        keys += 2;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_EndHome)->Arg(1)->Arg(3)->Arg(4);

// PgDn then PgUp.
void BM_PgDnPgUp(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    ToLayout(static_cast<int>(state.range(0)), 1, 1);
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        velt::NextPage(tk, book, view, palette);
        bytes += p.Turn();
        velt::PreviousPage(tk, book, view, palette);
        bytes += p.Turn();
        keys += 2;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_PgDnPgUp)->Arg(1)->Arg(3)->Arg(4);

// Right from the given layout, then Left back to it.
void BM_RightLeft(benchmark::State& state) {
    Program& p = TheProgram();
    ui::Toolkit& tk = p.tk;
    velt::AddressBook& book = p.book;
    velt::MainView& view = p.view;
    const velt::Palette& palette = p.palette;
    ToLayout(static_cast<int>(state.range(0)), 500, 500);
    long keys = 0, bytes = 0;
    for (auto _ : state) {
        velt::NextLayout(tk, book, view, palette, p.machine.memory);
        bytes += p.Turn();
        velt::PreviousLayout(tk, book, view, palette, p.machine.memory);
        bytes += p.Turn();
        keys += 2;
    }
    Report(state, keys, bytes);
}
BENCHMARK(BM_RightLeft)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
