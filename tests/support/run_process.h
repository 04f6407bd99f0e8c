// Runs a program to its end with a given standard input and collects what it
// wrote to standard output and standard error, for the tests of the
// command-line tools and of the programs they exchange files with.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

struct ProcessResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string SlurpFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// argv[0] is the program's path (or a name looked up in PATH).
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                                const std::filesystem::path& cwd = {}) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "velt-run-XXXXXX").string();
    fs::path dir = ::mkdtemp(pattern.data());
    {
        std::ofstream in(dir / "in", std::ios::binary);
        in << input;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    ProcessResult result;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = SlurpFile(dir / "out");
    result.err = SlurpFile(dir / "err");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}

}  // namespace testing_support
