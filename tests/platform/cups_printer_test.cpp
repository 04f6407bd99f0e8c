// The printer through CUPS, against a real cupsd started here: its own server
// root and spool in a temporary directory, listening on a unix socket, with a
// raw queue whose backend copies every job into a file of its own. Also the
// status bits of the line-printer devices.
#include "platform/linux_printer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef VELT_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(LineStatusReady, ReadsThePortBitsWithTheirPolarities) {
    // A parallel printer that can take data: not busy (the inverted busy bit
    // set), selected, paper in, error line high.
    const int good = LP_PBUSY | LP_PSELECD | LP_PERRORP;
    struct Case {
        const char* what;
        int status;
        bool parallel, usb;
    } cases[] = {
        {"ready", good, true, true},
        {"busy", good & ~LP_PBUSY, false, true},
        {"off line", good & ~LP_PSELECD, false, false},
        {"out of paper", good | LP_POUTPA, false, false},
        {"error", good & ~LP_PERRORP, false, false},
        {"nothing", 0, false, false},
        {"acknowledge and unused bits ignored", good | LP_PACK | 0x07, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineStatusReady(c.status, false), c.parallel) << c.what;
        EXPECT_EQ(LineStatusReady(c.status, true), c.usb) << c.what;
    }
}

TEST(LinuxPrinter, UsesTheFirstDeviceThatOpens) {
    char dir[] = "/tmp/velt-lp-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string device = std::string(dir) + "/lp0";
    std::ofstream{device};
    {
        LinuxPrinter printer({std::string(dir) + "/missing", device});
        EXPECT_EQ(printer.DevicePath(), device);
        // A plain file answers no status, so it is never ready; but what is
        // written reaches it unchanged.
        EXPECT_FALSE(printer.Ready());
        EXPECT_EQ(printer.Write(std::string("\x1b@A\r\n\0\xff", 7)), 0);
        EXPECT_EQ(printer.EndRun(), 0);
    }
    std::ifstream in(device, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, std::string("\x1b@A\r\n\0\xff", 7));

    LinuxPrinter spooled({std::string(dir) + "/missing",
                          std::string(dir)});  // a directory does not open for writing
    EXPECT_EQ(spooled.DevicePath(), "");
    fs::remove_all(dir);
}

TEST(LinuxPrinter, LooksForItsDeviceWhenFirstAskedNotWhenMade) {
    char dir[] = "/tmp/velt-lp-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string device = std::string(dir) + "/lp0";
    {
        // Made before the device is there, as at the start; the first print
        // finds it.
        LinuxPrinter printer({device});
        std::ofstream{device};
        EXPECT_EQ(printer.DevicePath(), device);
        EXPECT_EQ(printer.Write("A"), 0);
    }
    fs::remove_all(dir);
}

#ifdef VELT_HAVE_CUPS

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text, fs::perms perms) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// The group cupsd treats as its administrators: the test's own.
std::string GroupName() {
    const group* g = ::getgrgid(::getegid());
    return g ? g->gr_name : "root";
}

bool SocketAccepts(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class CupsPrinterTest : public ::testing::Test {
  protected:
    static constexpr const char* Queue = "veltq";

    static void SetUpTestSuite() {
        skip_ = StartServer();
        if (!skip_.empty()) return;
        std::string out = (root_ / "out").string();
        if (!Admin("lpadmin -p " + std::string(Queue) + " -E -v tofile:" + out) ||
            !Admin("lpadmin -d " + std::string(Queue))) {
            setupFailure_ = "could not set up the queue:\n" + Log();
        }
    }

    static void TearDownTestSuite() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            auto deadline = Clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            pid_ = -1;
        }
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_TRUE(setupFailure_.empty()) << setupFailure_;
        ASSERT_TRUE(Admin(std::string("cupsenable ") + Queue));
        ASSERT_TRUE(Admin(std::string("cupsaccept ") + Queue));
    }

    // Starts cupsd in the foreground on a unix socket of its own. Gives the
    // reason to skip when it cannot run here at all.
    static std::string StartServer() {
        if (::access("/usr/sbin/cupsd", X_OK) != 0)
            return "no /usr/sbin/cupsd (package cups-daemon)";
        char dir[] = "/tmp/velt-cups-XXXXXX";
        if (!::mkdtemp(dir)) return "no temporary directory";
        root_ = dir;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        for (const char* sub : {"conf", "bin", "bin/backend", "bin/filter", "spool", "spool/tmp",
                                "cache", "state", "log", "out", "home"}) {
            fs::create_directories(root_ / sub);
        }
        // The server's programs, and the backend that copies each job to a
        // file named after the job, whole or not at all.
        for (const auto& kind : fs::directory_iterator("/usr/lib/cups")) {
            fs::create_directories(root_ / "bin" / kind.path().filename());
            for (const auto& program : fs::directory_iterator(kind.path())) {
                fs::create_symlink(program.path(), root_ / "bin" / kind.path().filename() /
                                                       program.path().filename());
            }
        }
        WriteFile(
            root_ / "bin/backend/tofile",
            "#!/bin/sh\n"
            "[ $# -eq 0 ] && { echo 'direct tofile \"Unknown\" \"Copy to a file\"'; exit 0; }\n"
            "cat \"${6:--}\" > \"${DEVICE_URI#*:}/.job-$1\" && mv \"${DEVICE_URI#*:}/.job-$1\" "
            "\"${DEVICE_URI#*:}/job-$1\"\n",
            fs::perms::owner_all);  // owner-only: cupsd runs it as root

        socket_ = (root_ / "cups.sock").string();
        const std::string r = root_.string();
        WriteFile(root_ / "conf/cups-files.conf",
                  "ServerRoot " + r + "/conf\nServerBin " + r + "/bin\nDataDir /usr/share/cups\n" +
                      "RequestRoot " + r + "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r +
                      "/cache\nStateDir " + r + "/state\nErrorLog " + r + "/log/error_log\n" +
                      "AccessLog " + r + "/log/access_log\nPageLog " + r + "/log/page_log\n" +
                      "SystemGroup " + GroupName() + "\n",
                  fs::perms::owner_read | fs::perms::owner_write);
        WriteFile(root_ / "conf/cupsd.conf",
                  "Listen " + socket_ +
                      "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      // Queues are set up without a password, as whoever runs the test.
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n",
                  fs::perms::owner_read | fs::perms::owner_write);

        // The client side: this server, and no defaults from the user's files.
        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        ::setenv("CUPS_SERVERROOT", (r + "/conf").c_str(), 1);
        ::setenv("HOME", (r + "/home").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        // libcups keeps the server it first found for the rest of the process.
        cupsSetServer(socket_.c_str());

        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) return "cannot fork";
        if (pid_ == 0) {
            // The server goes with the test, however the test ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            std::string log = r + "/log/stdout";
            FILE* f = std::freopen(log.c_str(), "w", stdout);
            if (f) ::dup2(::fileno(stdout), 2);
            std::string conf = r + "/conf/cupsd.conf", files = r + "/conf/cups-files.conf";
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!SocketAccepts(socket_)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "cupsd did not start:\n" + Log();
            }
            if (Clock::now() > deadline) return "cupsd did not listen within 20 seconds:\n" + Log();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    static std::string Log() {
        return ReadFile(root_ / "log/stdout") + ReadFile(root_ / "log/error_log").substr(0, 4000);
    }

    // A CUPS command line against the test's server, bounded in time.
    static bool Admin(const std::string& command) {
        // The administration commands live in /usr/sbin, which a bare PATH lacks.
        std::string line = "PATH=/usr/sbin:/sbin:$PATH timeout 30 " + command + " >>" +
                           (root_ / "log/admin").string() + " 2>&1";
        return std::system(line.c_str()) == 0;
    }

    // The jobs the backend has written, in the order of their numbers.
    static std::vector<std::string> Jobs() {
        std::vector<std::pair<int, std::string>> jobs;
        for (const auto& e : fs::directory_iterator(root_ / "out")) {
            std::string name = e.path().filename().string();
            if (name.rfind("job-", 0) == 0)
                jobs.emplace_back(std::stoi(name.substr(4)), ReadFile(e.path()));
        }
        std::sort(jobs.begin(), jobs.end());
        std::vector<std::string> bytes;
        for (auto& j : jobs) bytes.push_back(std::move(j.second));
        return bytes;
    }

    static std::vector<std::string> WaitForJobs(std::size_t count) {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        std::vector<std::string> jobs = Jobs();
        while (jobs.size() < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            jobs = Jobs();
        }
        return jobs;
    }

    static inline std::string skip_;
    static inline std::string setupFailure_;
    static inline fs::path root_;
    static inline std::string socket_;
    static inline pid_t pid_ = -1;
};

TEST_F(CupsPrinterTest, EachRunArrivesAsOneJobByteForByte) {
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    const std::string first = "  Name" + std::string(64, ' ') + "  Ref\r\n" + every + "\x0c\r\n";
    const std::string second = "  Label line\r\n\r\n";

    std::size_t before = Jobs().size();
    LinuxPrinter printer({"/nonexistent/lp0", "/nonexistent/usb/lp0"});
    ASSERT_EQ(printer.DevicePath(), "");
    ASSERT_TRUE(printer.Ready()) << Log();

    EXPECT_EQ(printer.Write(first.substr(0, 77)), 0);
    EXPECT_EQ(printer.Write(first.substr(77)), 0);
    EXPECT_EQ(printer.EndRun(), 0) << cupsLastErrorString();
    ASSERT_TRUE(printer.Ready());
    EXPECT_EQ(printer.Write(second), 0);
    EXPECT_EQ(printer.EndRun(), 0) << cupsLastErrorString();
    // A run with nothing in it makes no job.
    EXPECT_EQ(printer.EndRun(), 0);

    std::vector<std::string> jobs = WaitForJobs(before + 2);
    ASSERT_EQ(jobs.size(), before + 2) << Log();
    EXPECT_EQ(jobs[before], first);
    EXPECT_EQ(jobs[before + 1], second);
}

TEST_F(CupsPrinterTest, TheDefaultDestinationIsTheOneUsed) {
    CupsPrinter printer;
    ASSERT_TRUE(printer.Ready());
    EXPECT_EQ(printer.Destination(), Queue);
}

TEST_F(CupsPrinterTest, StoppedQueueIsNotReady) {
    CupsPrinter printer;
    ASSERT_TRUE(Admin(std::string("cupsdisable ") + Queue));
    EXPECT_FALSE(printer.Ready());
    ASSERT_TRUE(Admin(std::string("cupsenable ") + Queue));
    EXPECT_TRUE(printer.Ready());
}

TEST_F(CupsPrinterTest, QueueThatRejectsJobsIsNotReady) {
    CupsPrinter printer;
    ASSERT_TRUE(Admin(std::string("cupsreject ") + Queue));
    EXPECT_FALSE(printer.Ready());
    // A run that is under way when the queue starts to refuse fails at its end.
    EXPECT_EQ(printer.Write("lost\r\n"), 0);
    EXPECT_NE(printer.EndRun(), 0);
    ASSERT_TRUE(Admin(std::string("cupsaccept ") + Queue));
    EXPECT_TRUE(printer.Ready());
}

TEST_F(CupsPrinterTest, NoServerIsNotReady) {
    std::string missing = (root_ / "nobody.sock").string();
    cupsSetServer(missing.c_str());
    CupsPrinter printer;
    EXPECT_FALSE(printer.Ready());
    EXPECT_EQ(printer.Destination(), "");
    EXPECT_EQ(printer.Write("x"), 0);
    EXPECT_NE(printer.EndRun(), 0);
    cupsSetServer(socket_.c_str());
    EXPECT_TRUE(printer.Ready());
}

#endif  // VELT_HAVE_CUPS

}  // namespace
}  // namespace platform
