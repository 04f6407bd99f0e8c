// The clock, the memory gauge and the speaker of the real machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux_clock.h"
#include "platform/linux_memory.h"
#include "platform/linux_speaker.h"
#include "platform/linux_terminal.h"
#include "platform/pty_harness.h"

namespace platform {
namespace {

TEST(LinuxClock, LocalTimeWithWeekday) {
    LinuxClock clock;
    // The clock reads the precise time; time() reads the kernel's coarse one,
    // which can still show the second before.
    const auto seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    const time_t before = seconds();
    const DateTime now = clock.Now();
    const time_t after = seconds();
    tm local{};
    localtime_r(&before, &local);
    if (before == after) {
        EXPECT_EQ(now, (DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_wday, local.tm_hour, local.tm_min, local.tm_sec}));
    }
    const int ms = clock.MillisecondsToNextSecond();
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 1000);
}

// The gauge counts down from 640 KiB as the program notes what it holds.
TEST(LinuxMemory, BudgetLessWhatIsHeld) {
    LinuxMemory memory;
    MemoryAccount& account = memory.Account();
    const std::size_t held = account.HeldBytes();
    ASSERT_LT(held, HeapBudget);
    EXPECT_EQ(memory.LargestFreeBlock(), HeapBudget - held);
    account.NoteAllocated(100000);
    EXPECT_EQ(memory.LargestFreeBlock(), HeapBudget - held - 100000);
    account.NoteAllocated(HeapBudget);
    EXPECT_EQ(memory.LargestFreeBlock(), 0u);
    account.NoteReleased(HeapBudget + 100000);
    EXPECT_EQ(account.HeldBytes(), held);
    account.NoteReleased(held + 5);  // more than is held: nothing, not a wrap-around
    EXPECT_EQ(account.HeldBytes(), 0u);
}

// Never more than the process could still obtain: under a data limit just
// above what it uses, the gauge shows what is left under the limit, and as
// the process grows it follows at once, without waiting for its answer to age.
TEST(LinuxMemory, CappedByTheProcessLimits) {
    EXPECT_GT(SystemAvailableBytes(), HeapBudget);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        unsigned long pages[6] = {};
        for (unsigned long& p : pages) {
            if (std::fscanf(f, "%lu", &p) != 1) _exit(2);
        }
        std::fclose(f);
        const rlim_t data = pages[5] * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit limit{data + 400 * 1024, RLIM_INFINITY};
        if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(3);
        LinuxMemory memory;
        std::size_t free[2] = {memory.LargestFreeBlock(), 0};
        std::vector<char> grown(200 * 1024, 'x');
        free[1] = memory.LargestFreeBlock();
        if (write(pipeFds[1], free, sizeof free) != sizeof free) _exit(4);
        _exit(grown[100] == 'x' ? 0 : 5);
    }
    close(pipeFds[1]);
    std::size_t free[2] = {};
    const ssize_t n = read(pipeFds[0], free, sizeof free);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof free)) << "child status " << status;
    EXPECT_LE(free[0], 400u * 1024);
    EXPECT_LE(free[1] + 190 * 1024, free[0]);
}

TEST(LinuxSpeaker, TonesAreJoinedAsTheyWouldSound) {
    // The error beep: two hundred one-millisecond pulses are one 200 ms tone.
    std::vector<Tone> beep(200, Tone{3000, 1});
    EXPECT_EQ(JoinTones(beep), (std::vector<Tone>{{3000, 200}}));
    const Tone done[] = {{800, 150}, {600, 100}, {600, 0}, {0, 20}};
    EXPECT_EQ(JoinTones(done), (std::vector<Tone>{{800, 150}, {600, 100}, {0, 20}}));
}

// Off the console an alert rings the terminal's bell once and returns at once;
// other sounds are silent.
TEST(LinuxSpeaker, BellForAlertsOnly) {
    test::Pty pty;
    EXPECT_EQ(ConsoleToneDevice(pty.Slave()), -1);
    LinuxTerminal terminal("xterm", pty.Slave(), pty.Slave());
    terminal.OpenScreen();
    pty.TakeOutput();
    LinuxSpeaker speaker(&terminal, -1);
    EXPECT_FALSE(speaker.HasTones());
    const Tone done[] = {{800, 150}, {600, 100}};
    speaker.Play(done, false);
    EXPECT_EQ(pty.TakeOutput(), "");
    std::vector<Tone> beep(200, Tone{3000, 1});
    speaker.Play(beep, true);
    EXPECT_EQ(pty.TakeOutput(), "\a");
}

}  // namespace
}  // namespace platform
