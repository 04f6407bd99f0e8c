// A save killed at random moments, a few hundred times over: every kill must
// leave a pair and side file that the next start loads as exactly the old
// table or exactly the new one, every record with its own identity. velt_savekill does the saving,
// in a process of its own, with the program's own code; this test kills it and looks at what is
// left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/program_exit.h"
#include "support/headless_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string Tool = VELT_BINARY_DIR "/velt_savekill";

// A process of the tool, with pipes to its standard input and output.
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    std::string held;  // what it wrote after the line last taken
};

// Spawned, not forked: a fork would copy this process's page tables, which
// the sanitizers make large, only for the exec to drop them again.
Child Spawn(const std::vector<std::string>& args) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return {};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // A killed process leaves no leak report to wait for.
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    const int failed =
        ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (failed) {
        ::close(input[1]);
        ::close(output[0]);
        return {};
    }
    child.in = input[1];
    child.out = output[0];
    return child;
}

// The next line the child writes, or what it wrote before it ended or the
// wait ran out.
std::string NextLine(Child& c, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t at = c.held.find('\n');
        if (at != std::string::npos) {
            std::string line = c.held.substr(0, at);
            c.held.erase(0, at + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{c.out, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(c.out, buffer, sizeof buffer);
        if (n <= 0) break;
        c.held.append(buffer, static_cast<std::size_t>(n));
    }
    return std::exchange(c.held, {});
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The serving tool, ended with the test: the run under way is killed, and
// the end of its input ends the tool.
struct Server {
    Child tool;
    pid_t run = -1;

    ~Server() {
        if (run > 0) ::kill(run, SIGKILL);
        if (tool.pid <= 0) return;
        ::close(tool.in);
        Reap(tool.pid);
        ::close(tool.out);
    }
    bool Start(const std::string& command) {
        const std::string line = command + "\n";
        return ::write(tool.in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
};

struct Pair {
    std::string data;
    std::string index;
    std::string side;
    bool operator==(const Pair&) const = default;
};

class SaveKill : public ::testing::Test {
  protected:
    velt::AddressBook book;
    velt::DatabaseState db;
    velt::SettingsRecord settings;
    void SetUp() override {
        velt::SetDefaultSettings(settings);
        Child init = Spawn({Tool, "init", h.dir.Path().string()});
        ASSERT_GT(init.pid, 0);
        ::close(init.in);
        ::close(init.out);
        int status = Reap(init.pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        a = Read("A");
        b = Read("B");
        ASSERT_NE(a.data, b.data);
        ASSERT_NE(a.index.size(), b.index.size());
        ASSERT_EQ(Read("VELT"), a);
    }

    Pair Read(const std::string& name) const {
        return Pair{h.dir.Read("DB/" + name + ".DTA"), h.dir.Read("DB/" + name + ".inx"),
                    h.dir.Read("DB/" + name + ".VSD")};
    }
    // Whether a file of a save is there: its name starts so and ends so (a
    // save's own names have a random part between).
    bool Exists(const std::string& start, const std::string& end = "") const {
        for (const auto& e : fs::directory_iterator(h.dir / "DB")) {
            const std::string name = e.path().filename().string();
            if (name.rfind(start, 0) == 0 && name.size() >= start.size() + end.size() &&
                name.compare(name.size() - end.size(), end.size(), end) == 0) {
                return true;
            }
        }
        return false;
    }

    // Where in a save the kill came, from what it left behind.
    std::string Moment() const {
        const bool marker = Exists("VELT.commit");
        const bool data = Exists("VELT.DTA.", ".new");
        const bool index = Exists("VELT.inx.", ".new");
        const bool side = Exists("VELT.VSD.", ".new");
        if (!marker) return data || index || side ? "writing the new files" : "between saves";
        if (data && index && side) return "marked, nothing renamed";
        if (index && side) return "between the first two renames";
        if (side && !data) return "between the last two renames";
        if (!data && !index) return "all renamed, marker left";
        return "files waiting out of order";
    }

    // Recovers and loads the pair here, as a start does; it must be exactly
    // one of the two tables, and nothing of the save may be left.
    bool LoadsAsOneTable(std::string& moment) {
        moment = Moment();
        std::string ended;
        try {
            velt::ResetRecordTable(book);
            velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
        } catch (const platform::ProgramExit& e) {
            ended = std::to_string(e.code) + (e.lines.empty() ? "" : ": " + e.lines[0]);
        }
        EXPECT_EQ(ended, "") << "after a kill " << moment;
        const Pair now = Read("VELT");
        EXPECT_TRUE(now == a || now == b)
            << "after a kill " << moment << ": data file of " << now.data.size()
            << " bytes, index of " << now.index.size() << " bytes, side file of " << now.side.size()
            << " bytes";
        std::string data;
        for (int slot = 1; slot <= book.RecordCount; ++slot) {
            velt::WriteDataLine(data, *book.RecordTable[slot]);
        }
        velt::WriteEndLine(data);
        EXPECT_EQ(data, now.data) << "after a kill " << moment;
        // Each record loaded has the identity and card lines its table gave it.
        EXPECT_EQ(velt::SideFileOfTable(book, data), now.side) << "after a kill " << moment;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(h.dir / "DB")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"A.DTA", "A.VSD", "A.inx", "B.DTA", "B.VSD",
                                                   "B.inx", "VELT.DTA", "VELT.VSD", "VELT.inx"}))
            << "after a kill " << moment;
        return !::testing::Test::HasFailure();
    }

    testing_support::HeadlessFixture h;
    Pair a, b;
};

TEST_F(SaveKill, EveryKillLeavesExactlyTheOldTableOrTheNewOne) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::map<std::string, int> moments;
    const int runs = 300;
    Server server{Spawn({Tool, "serve", h.dir.Path().string()})};
    ASSERT_GT(server.tool.pid, 0);
    for (int run = 1; run <= runs; ++run) {
        // Most saves skip the flush, which a kill does not need and which would
        // otherwise take nearly all the time, leaving the renames seldom hit.
        const bool flush = run % 5 == 0;
        ASSERT_TRUE(server.Start(flush ? "run" : "run noflush")) << "run " << run;

        // The run's own start recovers what the previous kill left, unless
        // this test has just done so itself.
        const std::string said = NextLine(server.tool, 20000);
        const std::size_t pidAt = said.rfind(" pid ");
        if (pidAt != std::string::npos) server.run = std::atoi(said.c_str() + pidAt + 5);
        const std::string loaded = said.substr(0, pidAt);
        if (server.run <= 0 || (loaded != "loaded A" && loaded != "loaded B")) {
            FAIL() << "run " << run << ": the start said \"" << said << "\"";
        }
        std::uniform_int_distribution<int> delay(0, flush ? 20000 : 2000);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(std::exchange(server.run, -1), SIGKILL);
        const std::string ended = NextLine(server.tool, 20000);
        ASSERT_EQ(ended, "ended signal " + std::to_string(SIGKILL))
            << "run " << run << ": the run ended by itself";

        if (run % 2 == 1 || run == runs) {
            std::string moment;
            ASSERT_TRUE(LoadsAsOneTable(moment)) << "run " << run;
            ++moments[moment];
        }
    }
    // Where the kills that this test looked at landed.
    int midSave = 0;
    std::cout << "kills by the moment they came:";
    for (const auto& [moment, count] : moments) {
        std::cout << "\n  " << moment << ": " << count;
        if (moment != "between saves") midSave += count;
    }
    std::cout << std::endl;
    // Kills that all fell between saves would have tested nothing.
    EXPECT_GT(midSave, 0);
}

}  // namespace
