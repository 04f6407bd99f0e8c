// A start directory of its own for a fuzz target: a headless machine on a
// fresh directory in memory (/dev/shm where there is one), removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/headless.h"

namespace fuzzing {

struct Scratch {
    explicit Scratch(bool withDatabaseFolder) {
        namespace fs = std::filesystem;
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "velt-fuzz-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        if (withDatabaseFolder) fs::create_directory(fs::path(dir) / "DB");
        machine = std::make_unique<platform::HeadlessMachine>(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes a file below the start directory, replacing what it held.
    void Write(std::string_view name, const std::uint8_t* bytes, std::size_t n) const {
        std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    }
    std::string dir;
    std::unique_ptr<platform::HeadlessMachine> machine;
};

// A broken invariant is a crash for the fuzzer, with the reason on stderr.
inline void Check(bool ok, const char* subject, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", subject, what);
        std::abort();
    }
}

}  // namespace fuzzing
