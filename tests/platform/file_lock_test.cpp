// The one-writer lock between processes: a second process is refused and told
// who holds it, the lock ends with its holder, and a link is never followed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

TEST(FileLock, ASecondProcessIsRefusedAndToldTheHolder) {
    TempDir dir;
    const std::string path = (dir / "VELT.LCK").string();
    platform::FileLock lock;
    bool taken = false;
    long holder = -1;
    ASSERT_FALSE(lock.Acquire(path, taken, holder).Failed());
    ASSERT_TRUE(taken);

    const long me = static_cast<long>(getpid());
    EXPECT_EQ(InChild([&] {
                  platform::FileLock other;
                  bool t = true;
                  long h = 0;
                  if (other.Acquire(path, t, h).Failed()) return 1;
                  if (t) return 2;
                  return h == me ? 0 : 3;
              }),
              0);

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

TEST(FileLock, ASymbolicLinkAsTheLockFileIsRefused) {
    TempDir dir;
    dir.Write("elsewhere", "precious");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "VELT.LCK");
    platform::FileLock lock;
    bool taken = true;
    long holder = 0;
    EXPECT_TRUE(lock.Acquire((dir / "VELT.LCK").string(), taken, holder).Failed());
    EXPECT_FALSE(taken);
    EXPECT_EQ(dir.Read("elsewhere"), "precious");
}

}  // namespace
