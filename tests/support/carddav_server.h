// A CardDAV server of the tests' own, Radicale on 127.0.0.1 at a free port
// with its storage in a folder of the test and no authentication, and the
// vdirsyncer configuration that pairs a vdir with it. Nothing leaves the
// loopback, and every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/run_process.h"

namespace testing_support {

// A port of 127.0.0.1 that nothing listens on now.
inline int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

inline bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

class CardDavServer {
  public:
    // Starts Radicale with its storage and log in folder; Running() says
    // whether it came up (within half a minute).
    explicit CardDavServer(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_ / "storage");
        port_ = FreeLoopbackPort();
        const std::string hosts = "127.0.0.1:" + std::to_string(port_);
        const std::string storage = (folder_ / "storage").string();
        const std::string log = (folder_ / "radicale.log").string();
        // No configuration file but these options: no auth, loopback only.
        std::vector<std::string> argv = {
            "radicale",        "--config",    "",
            "--server-hosts",  hosts,         "--storage-filesystem-folder",
            storage,           "--auth-type", "none",
            "--logging-level", "warning"};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && !Accepts(port_)) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_ ||
                std::chrono::steady_clock::now() > deadline) {
                Stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CardDavServer() { Stop(); }
    CardDavServer(const CardDavServer&) = delete;
    CardDavServer& operator=(const CardDavServer&) = delete;

    bool Running() const { return pid_ > 0; }
    std::string Log() const { return SlurpFile(folder_ / "radicale.log"); }
    // Where a user's address books are.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/user/"; }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    std::filesystem::path folder_;
    int port_ = -1;
    pid_t pid_ = -1;
};

// A vdirsyncer set-up for one machine: its configuration in folder, its
// vdir folder/vdirs/<collection>, and the pair with the server's books.
// fromLocal: the local collections are created on the server (the first
// machine); else the server's are created here.
class VdirsyncerPair {
  public:
    VdirsyncerPair(const std::filesystem::path& folder, const CardDavServer& server, bool fromLocal)
        : folder_(folder) {
        std::filesystem::create_directories(folder_ / "vdirs");
        std::ofstream(folder_ / "config")
            << "[general]\nstatus_path = \"" << (folder_ / "status").string() << "/\"\n\n"
            << "[pair book]\na = \"book_local\"\nb = \"book_remote\"\n"
            << "collections = [\"" << (fromLocal ? "from a" : "from b") << "\"]\n\n"
            << "[storage book_local]\ntype = \"filesystem\"\npath = \""
            << (folder_ / "vdirs").string() << "/\"\nfileext = \".vcf\"\n\n"
            << "[storage book_remote]\ntype = \"carddav\"\nurl = \"" << server.Url()
            << "\"\nusername = \"user\"\n"
            // As the set-up text has it: the password from a file, through a
            // command, never in the configuration itself.
            << "password.fetch = [\"command\", \"cat\", \"" << (folder_ / "password").string()
            << "\"]\n";
        std::ofstream(folder_ / "password") << "none\n";
    }
    std::filesystem::path Vdir(const std::string& collection) const {
        return folder_ / "vdirs" / collection;
    }
    // vdirsyncer's discover (answering yes to the collections it offers to
    // create) and sync, each within a minute.
    ProcessResult Discover() const { return Run("discover", "y\ny\ny\n"); }
    ProcessResult Sync() const { return Run("sync", ""); }

  private:
    ProcessResult Run(const std::string& command, const std::string& input) const {
        return RunProcess(
            {"timeout", "60", "vdirsyncer", "-c", (folder_ / "config").string(), command}, input);
    }
    std::filesystem::path folder_;
};

}  // namespace testing_support
