// The start-up recovery on any marker and any leftovers in the database
// folder. The first byte chooses what lies in the folder (links out of it, a
// temporary that is a link, the index behind a link to another folder, a
// second marker that is a link); the rest is the marker, byte by byte, where
// a byte from 0xF0 up stands for one of the words and names a marker is made
// of. The recovery may change files only in the database folder and the
// folder the index's link leads to, and may not touch the folder beside them
// at all: not open it, not read it, not change it.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "model/database_files.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/program_exit.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* what) {
    fuzzing::Check(ok, "recovery", what);
}

// The start directory holds DB, linked (where the index's link may lead) and
// outside, which is watched: any event there is an access outside.
struct Tree {
    Tree() : scratch(true) {
        start = fs::path(scratch.dir);
        db = (start / "DB").string();
        fs::create_directories(start / "linked");
        fs::create_directories(start / "outside/sub");
        scratch.Write("outside/a", reinterpret_cast<const std::uint8_t*>("a\n"), 2);
        scratch.Write("outside/sub/b", reinterpret_cast<const std::uint8_t*>("b\n"), 2);
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const char* folder : {"outside", "outside/sub"}) {
            ::inotify_add_watch(watch, (start / folder).c_str(), IN_ALL_EVENTS);
        }
        platform::SetFlushToDisk(false);
    }
    // Whether anything happened in the watched folders since the last call.
    bool Touched() const {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (::read(watch, events, sizeof events) > 0) any = true;
        return any;
    }
    fuzzing::Scratch scratch;
    fs::path start;
    std::string db;
    int watch = -1;
};

void Put(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Words(const Tree& t, std::uint8_t token) {
    const std::string& db = t.db;
    const std::string linked = (t.start / "linked").string();
    switch (token & 0x0F) {
        case 0:
            return std::string(1, '\0');
        case 1:
            return "VELTARO PAIR 2";
        case 2:
            return "VELTARO PAIR";
        case 3:
            return "R";
        case 4:
            return "C";
        case 5:
            return "COMPLETE";
        case 6:
            return db;
        case 7:
            return db + "/VELT.DTA";
        case 8:
            return db + "/VELT.inx";
        case 9:
            return db + "/VELT.DTA.AAAAAA.new";
        case 10:
            return db + "/VELT.inx.AAAAAA.new";
        case 11:
            return (t.start / "outside/a").string();
        case 12:
            return db + "/../outside/sub/b";
        case 13:
            return db + "/esc/a";
        case 14:
            return linked + "/VELT.inx";
        default:
            return linked + "/VELT.inx.AAAAAA.new";
    }
}

// What the first byte says lies in the folders, and the marker.
void Lay(const Tree& t, std::uint8_t flags, const std::string& marker) {
    for (const char* folder : {"DB", "linked"}) {
        for (const auto& e : fs::directory_iterator(t.start / folder)) fs::remove_all(e.path());
    }
    const fs::path db = t.db;
    Put(db / "VELT.DTA", "old data");
    if (flags & 1) {
        Put(t.start / "linked/VELT.inx", "old index");
        fs::create_symlink("../linked/VELT.inx", db / "VELT.inx");
        Put(t.start / "linked/VELT.inx.AAAAAA.new", "new index");
    } else {
        Put(db / "VELT.inx", "old index");
        Put(db / "VELT.inx.AAAAAA.new", "new index");
    }
    if (flags & 4) {
        fs::create_symlink("../outside/a", db / "VELT.DTA.AAAAAA.new");
    } else {
        Put(db / "VELT.DTA.AAAAAA.new", "new data");
    }
    if (flags & 8) fs::create_directory_symlink("../outside", db / "esc");
    if (flags & 16) fs::create_symlink("../outside/sub/b", db / "VELT.commit.BBBBBB");
    if (flags & 32) Put(db / "VELT.DTA.new", "older new data");
    Put(db / (flags & 2 ? "VELT.commit" : "VELT.commit.AAAAAA"), marker);
}

// Every path a traced step names lies in the database folder or the linked one.
void CheckSteps(const Tree& t, const std::vector<std::string>& trace) {
    const std::string db = t.db + "/";
    const std::string linked = (t.start / "linked").string() + "/";
    for (const std::string& line : trace) {
        std::size_t from = line.find(' ') + 1;
        while (from > 0 && from < line.size()) {
            std::size_t to = line.find(' ', from);
            const std::string path = fs::path(line.substr(from, to - from)).lexically_normal();
            Check(path.rfind(db, 0) == 0 || path.rfind(linked, 0) == 0 || path + "/" == db,
                  "a file changed outside the folders of the pair");
            from = to == std::string::npos ? 0 : to + 1;
        }
    }
}

// The names and contents in the database folder, links as links.
std::string Listing(const Tree& t) {
    std::string out;
    for (const char* folder : {"DB", "linked"}) {
        for (const auto& e : fs::directory_iterator(t.start / folder)) {
            out += e.path().string();
            const fs::file_status st = e.symlink_status();
            if (fs::is_symlink(st)) {
                out += " -> " + fs::read_symlink(e.path()).string();
            } else if (fs::is_regular_file(st)) {
                out += " " + std::to_string(fs::file_size(e.path()));
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    if (size < 1) return 0;
    std::string marker;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] >= 0xF0) {
            marker += Words(tree, data[i]);
        } else {
            marker += static_cast<char>(data[i]);
        }
    }
    Lay(tree, data[0], marker);
    (void)tree.Touched();

    velt::SettingsRecord settings;
    const bool readOnly = (data[0] & 64) != 0;
    const std::string before = readOnly ? Listing(tree) : std::string();
    std::vector<std::string> trace;
    platform::TraceFileSteps(&trace);
    const platform::DosFiles& files = *tree.scratch.machine->machine.files;
    try {
        std::vector<std::string> report;
        if (readOnly) {
            (void)velt::UnfinishedSaveWaiting(files, settings, report);
        } else {
            report = velt::RecoverDatabaseFiles(files, settings);
        }
    } catch (const platform::ProgramExit&) {
        // A file that could not be read or moved ends the program; what it
        // touched on the way is checked all the same.
    }
    platform::TraceFileSteps(nullptr);
    Check(!tree.Touched(), "the folder beside the database was accessed");
    CheckSteps(tree, trace);
    if (readOnly) Check(Listing(tree) == before, "a look that only reads changed the folder");
    return 0;
}
