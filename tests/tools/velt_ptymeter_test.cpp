// The terminal meter, run as it is used: a separate program that starts a
// command on a pseudo-terminal of its own and reports what it wrote per key.
// First on a program whose answer to every key is known to the byte, then on
// velt itself with a demo database.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_program.h"

using testing_support::TempDir;

namespace {

const std::string Meter = VELT_BINARY_DIR "/velt_ptymeter";
const std::string Velt = VELT_BINARY_DIR "/velt";
const std::string Demo = VELT_BINARY_DIR "/velt_demo";

// One line of the report: its first word and its NAME=VALUE pairs, with the
// screen the meter printed after it, if any.
struct Line {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::vector<std::string> screen;

    long Number(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? -1 : std::stol(it->second);
    }
};

struct Report {
    int status = -1;
    std::vector<Line> lines;
    std::string text;

    std::vector<const Line*> All(const std::string& kind) const {
        std::vector<const Line*> found;
        for (const Line& line : lines) {
            if (line.kind == kind) found.push_back(&line);
        }
        return found;
    }
    const Line* First(const std::string& kind) const {
        const auto all = All(kind);
        return all.empty() ? nullptr : all.front();
    }
};

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

Report RunMeter(const std::vector<std::string>& arguments) {
    std::string command = Quoted(Meter);
    for (const std::string& a : arguments) {
        command += ' ';
        command += Quoted(a);
    }
    Report report;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return report;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) report.text += buffer;
    const int rc = ::pclose(pipe);
    report.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;

    std::istringstream in(report.text);
    std::string raw;
    while (std::getline(in, raw)) {
        if (raw == "screen") {
            std::vector<std::string> screen;
            for (int row = 0; row < 25 && std::getline(in, raw); ++row) screen.push_back(raw);
            if (!report.lines.empty()) report.lines.back().screen = screen;
            continue;
        }
        std::istringstream words(raw);
        Line line;
        words >> line.kind;
        std::string word;
        while (words >> word) {
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos) line.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        report.lines.push_back(std::move(line));
    }
    return report;
}

// The dump line shows a key's bytes escaped: \E for ESC, \xNN for the other
// controls.
std::string DumpOf(const Report& report, std::size_t index) {
    std::istringstream in(report.text);
    std::string raw;
    std::size_t seen = 0;
    bool inKey = false;
    while (std::getline(in, raw)) {
        if (raw.rfind("key ", 0) == 0) {
            inKey = seen++ == index;
        } else if (inKey && raw.rfind("bytes ", 0) == 0) {
            return raw.substr(6);
        }
    }
    return "(none)";
}

TEST(PtyMeter, CountsExactlyWhatAnEchoingProgramSendsBackForEachKey) {
    // cat on a raw terminal writes back each key's bytes, and nothing else.
    struct Case {
        std::string key;
        std::string sent;  // escaped as the dump shows it
    };
    const std::vector<Case> cases = {
        {"x", "x"},        {"down", "\\EOB"},   {"pgdn", "\\E[6~"}, {"f10", "\\E[21~"},
        {"alt-q", "\\Eq"}, {"ctrl-t", "\\x14"}, {"enter", "\\x0D"}, {"home", "\\EOH"},
        {"btab", "\\E[Z"}, {"f1", "\\EOP"},
    };
    std::string keys;
    for (const Case& c : cases) keys += (keys.empty() ? "" : ",") + c.key;
    const Report report =
        RunMeter({"--term", "xterm-256color", "--dump", "--key", keys, "--latency", "x,y:40", "--",
                  "sh", "-c", "stty raw -echo; exec cat"});
    ASSERT_EQ(report.status, 0) << report.text;
    const auto measured = report.All("key");
    ASSERT_EQ(measured.size(), cases.size()) << report.text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].key);
        EXPECT_EQ(measured[i]->fields.at("name"), cases[i].key);
        EXPECT_EQ(DumpOf(report, i), cases[i].sent);
    }
    const Line* latency = report.First("latency");
    ASSERT_NE(latency, nullptr) << report.text;
    EXPECT_EQ(latency->Number("n"), 40);
    EXPECT_EQ(latency->Number("mean_bytes"), 1);
    // No quit keys: the meter ends the program with SIGTERM.
    const Line* end = report.First("exit");
    ASSERT_NE(end, nullptr) << report.text;
    EXPECT_EQ(end->Number("signal"), 15);
}

// The terminal answers as stock xterm does: its palette entry, the private
// modes asked of it (known, reset) and its attributes, in the order asked,
// also when a question comes in two writes.
TEST(PtyMeter, AnswersTheProgramsQuestionsAsXtermDoes) {
    TempDir dir;
    const std::string answers = (dir / "answers").string();
    const Report report =
        RunMeter({"--", "sh", "-c",
                  "stty raw -echo; printf '\\033]4;255;?\\033\\\\\\033[?10'; printf '36$p\\033[c'; "
                  "head -c 65 > " +
                      answers});
    const Line* end = report.First("exit");
    ASSERT_NE(end, nullptr) << report.text;
    EXPECT_EQ(end->Number("status"), 0);  // it ended of itself, all its answers read
    EXPECT_EQ(dir.Read("answers"),
              "\033]4;255;rgb:eeee/eeee/eeee\033\\\033[?1036;2$y\033[?64;1;2;6;9;15;18;21;22c");
}

using Options = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> Rows(const std::vector<std::string>& screen, int from, int to) {
    return std::vector<std::string>(screen.begin() + (from - 1), screen.begin() + to);
}

TEST(PtyMeter, MeasuresVeltsNavigationIdleAndEnd) {
    TempDir dir;
    const std::string make = Demo + " " + Quoted(dir.Path().string()) + " 1000 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);

    // Down and Up on the first page; Down on its last row, which scrolls; a
    // page down; a rest.
    const Options options = {{"-C", dir.Path().string()},
                             {"--ready", "F1 Help"},
                             {"--ready", "Records : 1000"},
                             {"--quit", "f10,y,n"},
                             {"--key", "down"},
                             {"--key", "up"},
                             {"--send", "down*17"},
                             {"--key", "down"},
                             {"--key", "pgdn"},
                             {"--idle", "2"}};
    std::vector<std::string> arguments = {"--show"};
    for (const auto& [option, value] : options) arguments.insert(arguments.end(), {option, value});
    arguments.insert(arguments.end(), {"--", Velt});
    const Report report = RunMeter(arguments);
    ASSERT_EQ(report.status, 0) << report.text;
    const Line* start = report.First("start");
    ASSERT_NE(start, nullptr) << report.text;
    EXPECT_GT(start->Number("bytes"), 0);
    const std::vector<std::string> first = start->screen;
    ASSERT_EQ(first.size(), 25u) << report.text;

    const auto keys = report.All("key");
    ASSERT_EQ(keys.size(), 4u) << report.text;
    const Line& down = *keys[0];
    const Line& up = *keys[1];
    const Line& scroll = *keys[2];
    const Line& pageDown = *keys[3];

    // Up undoes Down: everything below the status line (which holds the
    // clock) is as it was at the start.
    ASSERT_EQ(up.screen.size(), 25u);
    EXPECT_EQ(Rows(up.screen, 2, 25), Rows(first, 2, 25));
    // Down on the last of the list's rows 4 to 21 scrolls it by one: rows 4
    // to 20 are the first screen's rows 5 to 21, and a new record comes in
    // below them.
    ASSERT_EQ(scroll.screen.size(), 25u);
    EXPECT_EQ(Rows(scroll.screen, 4, 20), Rows(first, 5, 21)) << report.text;
    EXPECT_NE(scroll.screen[20], first[20]);
    EXPECT_EQ(Rows(scroll.screen, 22, 25), Rows(first, 22, 25));

    // The bounds of the screen traffic. They do not depend on timing: the
    // same keys on the same screen give the same bytes, and the meter keeps
    // the clock's ticks out of the keys. They allow for the one tick that a
    // clock showing a stale second may still add to a key.
    EXPECT_GT(down.Number("bytes"), 0);
    EXPECT_LE(down.Number("bytes"), 230) << report.text;
    EXPECT_LE(up.Number("bytes"), 230) << report.text;
    EXPECT_LE(scroll.Number("bytes"), 1500) << report.text;
    EXPECT_LE(pageDown.Number("bytes"), 2100) << report.text;
    // A page redraws far more than a moved highlight.
    EXPECT_GT(pageDown.Number("bytes"), 3 * down.Number("bytes")) << report.text;

    // Waiting for a key sleeps in the kernel and wakes at most for the clock:
    // once a second, with a little time on a CPU each time (even under the
    // sanitizers, far below 5% of the time).
    const Line* idle = report.First("idle");
    ASSERT_NE(idle, nullptr) << report.text;
    EXPECT_LE(idle->Number("wakeups"), 2 * 2 + 2) << report.text;
    EXPECT_LT(idle->Number("cpu_us"), 100000) << report.text;

    // F10, Yes, No backup: a clean end that leaves the alternate screen.
    const Line* end = report.First("exit");
    ASSERT_NE(end, nullptr) << report.text;
    EXPECT_EQ(end->Number("status"), 0) << report.text;
    EXPECT_EQ(end->Number("alternate"), 0) << report.text;
    const Line* rss = report.First("rss");
    ASSERT_NE(rss, nullptr) << report.text;
    EXPECT_GT(rss->Number("hwm_kib"), 0);
}

// A key costs one read: a Down key on the main screen wakes the wait, reads
// the key, writes the screen's change and may ask the memory gauge's system
// once, counted by strace from the wait the key ends to the next.
TEST(PtyMeter, ADownKeyCostsAtMostFiveSystemCalls) {
    TempDir dir;
    const std::string make = Demo + " " + Quoted(dir.Path().string()) + " 1000 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Report report =
        RunMeter({"-C", dir.Path().string(), "--ready", "F1 Help", "--ready", "Records : 1000",
                  "--quit", "f10,y,n", "--syscalls", "--key", "down,down", "--", Velt});
    ASSERT_EQ(report.status, 0) << report.text;
    const auto keys = report.All("key");
    ASSERT_EQ(keys.size(), 2u) << report.text;
    for (const Line* key : keys) {
        EXPECT_GT(key->Number("bytes"), 0) << report.text;
        // The wake, the read and the write at least: the count is the key's.
        EXPECT_GE(key->Number("syscalls"), 3) << report.text;
        EXPECT_LE(key->Number("syscalls"), 5) << report.text;
    }
}

// The calls of velt --version from its exec to its end: the loader's and
// the runtime's own start (a sanitizer's too), which every start pays.
long RuntimeStartCalls() {
    TempDir dir;
    const std::string trace = (dir.Path() / "trace").string();
    const std::string command =
        "strace -qq -o " + Quoted(trace) + " " + Quoted(Velt) + " --version > /dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.c_str());
    std::FILE* file = std::fopen(trace.c_str(), "r");
    if (!file) return -1;
    long calls = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] >= 'a' && line[0] <= 'z') ++calls;
    }
    std::fclose(file);
    return calls;
}

// The start does each thing once: from the exec to the first screen of 1000
// records, beyond what the runtime's own start costs, velt makes a bounded
// number of system calls (a folder listed again or the data file read in
// small blocks shows), and it writes to the terminal twice: its questions,
// then the first screen with everything that opens it. Its reads of the
// terminal's answers are left out of the bound: a busy machine hands them
// over in more pieces. The runtime's own count, taken from another start,
// differs by a few calls from one start to the next, so the bound stands a
// little above what the sanitizer build measures (216 to 218); a folder
// listed again for each lookup, a handler for each signal or the data
// file read in 16 KiB blocks adds far more.
TEST(PtyMeter, TheStartMakesABoundedNumberOfSystemCalls) {
    TempDir dir;
    const std::string make = Demo + " " + Quoted(dir.Path().string()) + " 1000 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The first start writes VELT.CFG; the one measured finds it.
    const std::vector<std::string> start = {"-C",      dir.Path().string(), "--ready", "F1 Help",
                                            "--ready", "Records : 1000",    "--quit",  "f10,y,n"};
    std::vector<std::string> first = start;
    first.insert(first.end(), {"--", Velt});
    ASSERT_EQ(RunMeter(first).status, 0);
    std::vector<std::string> traced = start;
    traced.insert(traced.end(), {"--syscalls", "--", Velt});
    const Report report = RunMeter(traced);
    ASSERT_EQ(report.status, 0) << report.text;
    const Line* line = report.First("start");
    ASSERT_NE(line, nullptr) << report.text;
    const long runtime = RuntimeStartCalls();
    ASSERT_GT(runtime, 0);
    EXPECT_GT(line->Number("syscalls"), runtime) << report.text;
    const long reads = line->Number("terminal_reads");
    EXPECT_GE(reads, 2) << report.text;  // a wait and a read of the answers at least
    EXPECT_LE(line->Number("syscalls") - runtime - reads, 226)
        << "runtime's own " << runtime << "\n"
        << report.text;
    EXPECT_LE(line->Number("terminal_writes"), 2) << report.text;
}

}  // namespace
