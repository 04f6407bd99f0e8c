// The one-writer lock between processes: a second process is refused and told
// who holds it, the lock ends with its holder, every name of a guarded file
// meets the same lock, and a lock file is never a link, a FIFO or a folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "support/headless_program.h"

using testing_support::TempDir;

namespace {

// Runs body in a child process and answers its exit status.
template <typename Body>
int InChild(Body body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What another process meets when it tries the lock on the targets: 0 when
// it is refused and told that this process holds it.
int RefusedElsewhere(const std::vector<platform::LockTarget>& targets) {
    const long me = static_cast<long>(getpid());
    return InChild([&] {
        platform::FileLock other;
        bool taken = true;
        long holder = 0;
        if (other.Acquire(targets, taken, holder).Failed()) return 1;
        if (taken) return 2;
        return holder == me ? 0 : 3;
    });
}

TEST(FileLock, ASecondProcessIsRefusedAndToldTheHolder) {
    TempDir dir;
    const std::string path = (dir / "VELT.LCK").string();
    platform::FileLock lock;
    bool taken = false;
    long holder = -1;
    ASSERT_FALSE(lock.Acquire(path, taken, holder).Failed());
    ASSERT_TRUE(taken);

    EXPECT_EQ(RefusedElsewhere({{path, true}}), 0);

    // Taking it again in the holder keeps it; releasing lets the next one in.
    ASSERT_FALSE(lock.Acquire(path, taken, holder).Failed());
    EXPECT_TRUE(taken);
    lock.Release();
    EXPECT_EQ(InChild([&] {
                  platform::FileLock other;
                  bool t = false;
                  long h = 0;
                  return !other.Acquire(path, t, h).Failed() && t ? 0 : 1;
              }),
              0);
}

TEST(FileLock, EndsWithTheProcessThatHeldIt) {
    TempDir dir;
    const std::string path = (dir / "VELT.LCK").string();
    // The child takes the lock and ends without releasing it.
    ASSERT_EQ(InChild([&] {
                  static platform::FileLock held;
                  bool t = false;
                  long h = 0;
                  held.Acquire(path, t, h);
                  return t ? 0 : 1;
              }),
              0);
    platform::FileLock lock;
    bool taken = false;
    long holder = 0;
    ASSERT_FALSE(lock.Acquire(path, taken, holder).Failed());
    EXPECT_TRUE(taken);
}

// What a case puts in a fresh folder.
struct Layout {
    const char* what;
    void (*make)(const TempDir&);
};

// Whatever stands under the lock file's name that is no plain file of its
// own is a lock that cannot be taken; what it is stays as it was.
TEST(FileLock, ALockNameThatIsNoPlainFileCannotBeTaken) {
    namespace fs = std::filesystem;
    const Layout cases[] = {
        {"a folder", [](const TempDir& d) { fs::create_directory(d / "VELT.LCK"); }},
        {"a link to a file",
         [](const TempDir& d) { fs::create_symlink(d / "elsewhere", d / "VELT.LCK"); }},
        {"a link that leads nowhere",
         [](const TempDir& d) { fs::create_symlink(d / "gone", d / "VELT.LCK"); }},
        {"a FIFO", [](const TempDir& d) { ::mkfifo((d / "VELT.LCK").c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("elsewhere", "precious");
        c.make(dir);
        const auto type = fs::symlink_status(dir / "VELT.LCK").type();
        platform::FileLock lock;
        bool taken = true;
        long holder = 0;
        EXPECT_TRUE(lock.Acquire((dir / "VELT.LCK").string(), taken, holder).Failed());
        EXPECT_FALSE(taken);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(fs::symlink_status(dir / "VELT.LCK").type(), type);
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_EQ(dir.Read("elsewhere"), "precious");
    }
}

// A file guarded by the lock is locked itself, so another process that
// reaches it by another name, with a lock file of its own, is refused.
TEST(FileLock, EveryNameOfAGuardedFileMeetsTheSameLock) {
    namespace fs = std::filesystem;
    const Layout cases[] = {
        {"a hard link", [](const TempDir& d) { fs::create_hard_link(d / "A/PAIR", d / "B/PAIR"); }},
        {"a symbolic link",
         [](const TempDir& d) { fs::create_symlink("../A/PAIR", d / "B/PAIR"); }},
        {"a linked folder",
         [](const TempDir& d) {
             fs::remove(d / "B");
             fs::create_directory_symlink("A", d / "B");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "A");
        fs::create_directory(dir / "B");
        dir.Write("A/PAIR", "records");
        c.make(dir);
        platform::FileLock lock;
        bool taken = false;
        long holder = 0;
        ASSERT_FALSE(
            lock.Acquire({{(dir / "A/PAIR").string(), false}, {(dir / "A/ONE.LCK").string(), true}},
                         taken, holder)
                .Failed());
        ASSERT_TRUE(taken);
        EXPECT_EQ(RefusedElsewhere(
                      {{(dir / "B/PAIR").string(), false}, {(dir / "B/TWO.LCK").string(), true}}),
                  0);
        // Refused by the file itself, the other made no lock file of its own.
        EXPECT_FALSE(fs::exists(dir / "B/TWO.LCK"));
    }
}

// Taken again on another set, the lock keeps what it holds of it (a second
// lock of its own on the same file would refuse it) and lets the rest go.
TEST(FileLock, TakenAgainItKeepsWhatItHoldsAndLetsTheRestGo) {
    TempDir dir;
    dir.Write("OLD", "old pair");
    dir.Write("NEW", "new pair");
    const std::string lockFile = (dir / "VELT.LCK").string();
    platform::FileLock lock;
    bool taken = false;
    long holder = 0;
    ASSERT_FALSE(
        lock.Acquire({{(dir / "OLD").string(), false}, {lockFile, true}}, taken, holder).Failed());
    ASSERT_TRUE(taken);
    ASSERT_FALSE(
        lock.Acquire({{(dir / "NEW").string(), false}, {lockFile, true}}, taken, holder).Failed());
    EXPECT_TRUE(taken);

    const auto another = [&](const char* name) {
        return InChild([&] {
            platform::FileLock other;
            bool t = false;
            long h = 0;
            return !other.Acquire({{(dir / name).string(), false}}, t, h).Failed() && t ? 0 : 1;
        });
    };
    EXPECT_EQ(another("OLD"), 0);
    EXPECT_EQ(another("NEW"), 1);
    EXPECT_EQ(another("VELT.LCK"), 1);
}

// The holder is named however busy the system's table of locks is: other
// processes take and let go of locks all the while it is read.
TEST(FileLock, TheHolderIsFoundWhileOtherLocksComeAndGo) {
    TempDir dir;
    std::vector<int> others;
    for (int i = 0; i < 8; ++i) {
        const std::string name = (dir / ("other" + std::to_string(i))).string();
        others.push_back(::open(name.c_str(), O_RDWR | O_CREAT, 0644));
        ASSERT_GE(others.back(), 0);
    }
    // Ended with the test, however it ends.
    struct Churn {
        pid_t pid = fork();
        ~Churn() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } churn;
    if (churn.pid == 0) {
        for (;;) {
            for (int fd : others) {
                ::flock(fd, LOCK_EX);
                ::flock(fd, LOCK_UN);
            }
        }
    }
    // Locks taken before ours come before it in the table.
    std::vector<platform::FileLock> kept(4);
    for (int i = 0; i < 4; ++i) {
        bool t = false;
        long h = 0;
        kept[i].Acquire((dir / ("kept" + std::to_string(i))).string(), t, h);
    }
    const std::string path = (dir / "VELT.LCK").string();
    platform::FileLock lock;
    bool taken = false;
    long holder = 0;
    ASSERT_FALSE(lock.Acquire(path, taken, holder).Failed());
    const long me = static_cast<long>(getpid());
    const int missed = InChild([&] {
        int misses = 0;
        for (int i = 0; i < 300; ++i) {
            platform::FileLock other;
            bool t = true;
            long h = 0;
            other.Acquire(path, t, h);
            if (t || h != me) ++misses;
        }
        return misses > 100 ? 100 : misses;
    });
    for (int fd : others) ::close(fd);
    EXPECT_EQ(missed, 0);
}

}  // namespace
