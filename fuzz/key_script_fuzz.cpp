// Random key scripts run through the whole program against a small database:
// the program must never crash, must keep its state whole at every wait, and
// a save after any script must load back as the same table. The checks are
// the replay test's (tests/support/key_script_check.cpp), so a script found
// here fails there too once it joins the corpus.
//
// A script can type any file name, and every drive is the root of the host's
// file system: before the first script runs, the process gives up writing
// anywhere but its work area, the temporary directory, the corpus it adds to
// and the directory its crash files go to (Landlock). Without Landlock it
// does not run at all.
#include <fcntl.h>
#include <linux/landlock.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_program.cpp"
#include "support/key_script_check.cpp"

namespace {

namespace fs = std::filesystem;

fs::path WorkArea;

#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// Lets this process (and what it starts) write only beneath the directories
// given, and to /dev/null. Reading stays free.
bool ConfineWrites(const std::vector<fs::path>& writable, std::string& why) {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        why = std::string("Landlock is not available: ") + std::strerror(errno);
        return false;
    }
    std::uint64_t fileRights = LANDLOCK_ACCESS_FS_WRITE_FILE;
    if (abi >= 3) fileRights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    std::uint64_t dirRights = fileRights | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                              LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                              LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                              LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                              LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) dirRights |= LANDLOCK_ACCESS_FS_REFER;

    landlock_ruleset_attr attr{};
    attr.handled_access_fs = dirRights;
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) {
        why = std::string("cannot make a Landlock ruleset: ") + std::strerror(errno);
        return false;
    }
    auto allow = [&](const fs::path& path, std::uint64_t rights) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return false;
        landlock_path_beneath_attr rule{};
        rule.allowed_access = rights;
        rule.parent_fd = fd;
        const long added =
            ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        ::close(fd);
        return added == 0;
    };
    for (const fs::path& dir : writable) {
        if (!allow(dir, dirRights)) {
            why = "cannot let " + dir.string() + " be written: " + std::strerror(errno);
            ::close(ruleset);
            return false;
        }
    }
    allow("/dev/null", fileRights);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        why = std::string("cannot restrict the process: ") + std::strerror(errno);
        ::close(ruleset);
        return false;
    }
    ::close(ruleset);
    return true;
}

void RemoveWorkArea() {
    std::error_code ec;
    fs::remove_all(WorkArea, ec);
}

fs::path DirectoryOf(const std::string& prefix) {
    fs::path p = fs::absolute(prefix);
    if (!prefix.empty() && prefix.back() == '/') return p;
    return p.parent_path();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path();
    // fsync on a memory file system costs nothing, and every save syncs.
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : temp;
    std::string pattern = (base / "velt-key-script-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("key_script_fuzz: cannot make its work area");
        std::exit(1);
    }
    WorkArea = pattern;
    std::atexit(RemoveWorkArea);

    // The whole base, not only this work area: the workers that -jobs and
    // -fork start make work areas of their own there. libFuzzer writes new
    // inputs to the first corpus directory and crash files to the artifact
    // prefix: the current directory by default, which is often the source
    // tree, so that one stays closed and the crash files go beside the
    // corpus instead.
    std::vector<fs::path> writable = {base};
    if (temp != base) writable.push_back(temp);
    bool haveArtifactDir = false;
    fs::path corpus;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            const std::size_t n = std::strlen(flag);
            if (arg.compare(0, n, flag) == 0) {
                std::string value = arg.substr(n);
                writable.push_back(std::string(flag) == "-artifact_prefix="
                                       ? DirectoryOf(value)
                                       : fs::absolute(value).parent_path());
                haveArtifactDir = true;
            }
        }
        if (corpus.empty() && !arg.empty() && arg[0] != '-' && fs::is_directory(arg, ec)) {
            corpus = fs::absolute(arg).lexically_normal();
            if (!corpus.has_filename()) corpus = corpus.parent_path();
            writable.push_back(corpus);
        }
    }
    if (!haveArtifactDir) {
        const fs::path dir = corpus.empty() ? temp : corpus.parent_path();
        static std::string flag = "-artifact_prefix=" + dir.string() + "/";
        static std::vector<char*> args;
        args.assign(*argv, *argv + *argc);
        args.push_back(flag.data());
        args.push_back(nullptr);
        *argv = args.data();
        *argc = static_cast<int>(args.size()) - 1;
        if (dir != temp) writable.push_back(dir);
    }

    std::string why;
    if (!ConfineWrites(writable, why)) {
        std::fprintf(stderr,
                     "key_script_fuzz: %s.\nScripts could write anywhere on this machine, so "
                     "none is run.\n",
                     why.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "key_script_fuzz: the program may write only beneath");
    for (const fs::path& p : writable) std::fprintf(stderr, " %s", p.c_str());
    std::fprintf(stderr, "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::KeyScriptResult r =
        testing_support::RunKeyScript(std::span<const std::uint8_t>(data, size), WorkArea);
    if (!r.problems.empty()) {
        for (const std::string& p : r.problems) std::fprintf(stderr, "key script: %s\n", p.c_str());
        std::abort();
    }
    return 0;
}
