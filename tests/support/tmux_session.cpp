/*
 * Drives a program on a real terminal by running the tmux command line once for each request. The
 * constructor starts a private server with one detached session; from then on keys, screen
 * captures and format queries go through Tmux, which adds the session's socket and hands the
 * arguments to Run. Run spawns the client, collects its output and waits for it to end. The
 * waiting methods are loops over these one-shot queries with a deadline. The destructor ends the
 * server and removes its socket file.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/poll_interval.h"

extern char** environ;

namespace velt::test {
namespace {

// Counts the sessions of this process; atomic, so that sessions started on different threads still
// get different numbers.
std::atomic<int> g_sessions{0};

// The environment of a tmux client: this one's, in a UTF-8 locale, since
// tmux prints wide characters only to a client in one.
std::vector<std::string> ClientEnvironment() {
    // LC_ALL overrides LANG and the other LC_ variables, so those can be copied as they are; only
    // an inherited LC_ALL is dropped below, so that the name stands once.
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("LC_ALL=", 0) != 0) environment.emplace_back(*e);
    }
    return environment;
}

// Runs a program with the arguments, without a shell in between; its
// standard output and exit status. It is spawned, not forked: a fork would
// copy this process's page tables, which the sanitizers make large, only for
// the exec to drop them again.
std::string Run(const std::vector<std::string>& args, int* status) {
    const std::vector<std::string> environment = ClientEnvironment();
    int out[2];
    // Close-on-exec keeps both ends out of programs spawned meanwhile by other threads: a stray
    // copy of the write end would hold back the end of file that the read loop waits for. The dup2
    // below gives the child a standard output without that flag.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0);
    std::vector<char*> argv, envp;
    // The pointers borrow from args and environment, which both outlive the spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so any nonzero value means failure.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("the program cannot be started: " + args[0]);
    }
    // While this process holds its own write end, read would never report the end of the output.
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        // The pipe is drained before the wait: a child with more output than the pipe holds would
        // otherwise block in its write and never end.
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and gives -1.
    if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return output;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::string& directory)
    : TmuxSession(command, directory, Options{}) {}

TmuxSession::TmuxSession(const std::string& command, const std::string& directory,
                         const Options& options) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id separates test processes, the counter the sessions of one process, and the
    // clock a later process that gets the same id again.
    socket_ = "velt-test-" + std::to_string(getpid()) + "-" + std::to_string(g_sessions++) + "-" +
              std::to_string(stamp % 1000000007);
    // One tmux command list: the options are in place before the command
    // starts, so even a command that ends at once leaves its pane.
    std::vector<std::string> args = {"start-server",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "remain-on-exit",
                                     "on",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "default-terminal",
                                     options.term,
                                     ";",
                                     "set-option",
                                     "-g",
                                     "status",
                                     "off",
                                     ";",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     target_,
                                     "-x",
                                     std::to_string(options.width),
                                     "-y",
                                     std::to_string(options.height),
                                     "-c",
                                     directory};
    // These options belong to new-session, so they must come before the command.
    for (const std::string& e : options.environment) {
        args.push_back("-e");
        args.push_back(e);
    }
    args.push_back(command);
    int status = 0;
    Tmux(args, &status);
    if (status != 0) throw std::runtime_error("tmux new-session failed");
    // Asked while the server runs, because the destructor needs the path after kill-server, when
    // nobody is left to answer.
    socketPath_ = Trimmed(Tmux({"display-message", "-p", "#{socket_path}"}));
}

TmuxSession::~TmuxSession() {
    Tmux({"kill-server"});
    // The server leaves its socket behind.
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* status) {
    // The empty configuration file keeps the user's own tmux settings out of the tests.
    std::vector<std::string> full = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    full.insert(full.end(), args.begin(), args.end());
    return Run(full, status);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

void TmuxSession::SendLiteral(const std::string& text) {
    // Without -l, a text such as "Enter" would be pressed as that key.
    Tmux({"send-keys", "-t", target_, "-l", text});
}

std::string TmuxSession::Capture(bool escapes, bool history) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", target_};
    if (escapes) args.push_back("-e");
    if (history) {
        // A start line of "-" means the beginning of the history.
        args.push_back("-S");
        args.push_back("-");
    }
    return Tmux(args);
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    testing_support::PollInterval interval;
    for (;;) {
        // The screen is looked at before the clock, so even a timeout of 0 gets one look. Rows are
        // joined by newlines, so a text that wraps onto the next row is not found.
        if (Capture().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        interval.Wait();
    }
}

bool TmuxSession::WaitForFormat(const std::string& format, const std::string& value,
                                int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    testing_support::PollInterval interval;
    for (;;) {
        if (Format(format) == value) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        interval.Wait();
    }
}

std::string TmuxSession::Format(const std::string& format) {
    // The newline that ends tmux's answer has to go, or the exact comparisons in WaitForFormat and
    // Dead would fail.
    return Trimmed(Tmux({"display-message", "-p", "-t", target_, format}));
}

bool TmuxSession::Dead() {
    return Format("#{pane_dead}") == "1";
}

std::optional<int> TmuxSession::WaitForExit(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    testing_support::PollInterval interval;
    for (;;) {
        // tmux marks the pane dead when its terminal closes, and learns the
        // status a moment later, when it has reaped the process.
        const std::string dead = Format("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
        // Without a first colon, first + 1 wraps to 0 and the second search finds nothing either.
        const auto first = dead.find(':'), second = dead.find(':', first + 1);
        if (first != std::string::npos && second != std::string::npos &&
            dead.substr(0, first) == "1") {
            const std::string code = dead.substr(first + 1, second - first - 1);
            const std::string sig = dead.substr(second + 1);
            // "1::15" gives 128 + 15 = 143, and "1:3:" gives 3. "1::" has neither yet, so the loop
            // goes on.
            if (!sig.empty() && sig != "0") return 128 + std::stoi(sig);
            if (!code.empty()) return std::stoi(code);
            // tmux reaps its children when a SIGCHLD reaches it and now and
            // then misses the pane's; a child of its own that ends makes it
            // look again.
            Tmux({"run-shell", "true"});
        }
        // A dead pane whose status has not come in by the deadline also gives nothing.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        interval.Wait();
    }
}

void TmuxSession::Resize(int width, int height) {
    // This waits for the tmux client only, not for the program to redraw.
    Tmux({"resize-window", "-t", target_, "-x", std::to_string(width), "-y",
          std::to_string(height)});
}

}  // namespace velt::test
