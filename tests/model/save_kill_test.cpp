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
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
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

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

// Spawned, not forked: a fork would copy this process's page tables, which
// the sanitizers make large, only for the exec to drop them again.
Child Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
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
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed) {
        ::close(pipeFds[0]);
        return {};
    }
    return Child{pid, pipeFds[0]};
}

// The first line the child writes, or what it wrote before it ended or the
// wait ran out.
std::string FirstLine(const Child& c, int timeoutMs) {
    std::string text;
    for (int waited = 0; waited < timeoutMs;) {
        pollfd p{c.out, POLLIN, 0};
        int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            waited += 50;
            continue;
        }
        char buffer[512];
        ssize_t n = ::read(c.out, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        std::size_t end = text.find('\n');
        if (end != std::string::npos) return text.substr(0, end);
    }
    return text;
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

struct Pair {
    std::string data;
    std::string index;
    std::string side;
    bool operator==(const Pair&) const = default;
};

class SaveKill : public ::testing::Test {
  protected:
    velt::AddressBook book;
    void SetUp() override {
        velt::SetDefaultSettings();
        Child init = Spawn({Tool, "init", h.dir.Path().string()});
        ASSERT_GT(init.pid, 0);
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
            velt::LoadDatabase(book);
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
    for (int run = 1; run <= runs; ++run) {
        // Most saves skip the flush, which a kill does not need and which would
        // otherwise take nearly all the time, leaving the renames seldom hit.
        const bool flush = run % 5 == 0;
        std::vector<std::string> args = {Tool, "run", h.dir.Path().string()};
        if (!flush) args.push_back("noflush");
        Child child = Spawn(args);
        ASSERT_GT(child.pid, 0);

        // The child's own start recovers what the previous kill left, unless
        // this test has just done so itself.
        const std::string said = FirstLine(child, 20000);
        if (said != "loaded A" && said != "loaded B") {
            ::kill(child.pid, SIGKILL);
            Reap(child.pid);
            ::close(child.out);
            FAIL() << "run " << run << ": the start said \"" << said << "\"";
        }
        std::uniform_int_distribution<int> delay(0, flush ? 20000 : 2000);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child.pid, SIGKILL);
        const int status = Reap(child.pid);
        ::close(child.out);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "run " << run << ": the child ended by itself, status " << status;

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
