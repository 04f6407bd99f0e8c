// The safe replacement of a pair, seen from the system calls it makes: every
// new file is on the disk before it is renamed into place, no signal ends it
// between the renames, links are written through, read-only files stay as
// they are, its names are its own, and no FIFO makes it wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_faults.h"
#include "platform/file_read_write.h"
#include "platform/file_replace.h"
#include "support/headless_program.h"

// The link of this test puts these in front of the C library's calls that the
// replacement makes, so the test sees what reaches the system: each flush that
// succeeded, by the name of what it flushed, and random parts that it chooses.
extern "C" int __real_fsync(int fd);
extern "C" ssize_t __real_getrandom(void* buffer, size_t size, unsigned flags);

namespace {
std::vector<std::string>* systemCalls = nullptr;
// The bytes the next getrandom call answers, once, and what happens on the
// disk at that moment, as if another process did it.
std::string chosenRandom;
std::function<void()> whenRandomIsChosen;
// Called with the name of what is about to be flushed, before the flush.
std::function<void(const std::string&)> beforeFlush;
// The same, called from each flush as it comes, unserialized.
std::function<void(const std::string&)> whileFlushing;

std::string NameOfDescriptor(int fd) {
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), name, sizeof name);
    return std::string(name, n > 0 ? static_cast<size_t>(n) : 0);
}
}  // namespace

// Flushes may come from several threads at once.
extern "C" int __wrap_fsync(int fd) {
    static std::mutex noting;
    if (whileFlushing) whileFlushing(NameOfDescriptor(fd));
    if (beforeFlush) {
        std::lock_guard<std::mutex> one(noting);
        beforeFlush(NameOfDescriptor(fd));
    }
    const int rc = __real_fsync(fd);
    if (rc == 0 && systemCalls) {
        std::lock_guard<std::mutex> one(noting);
        systemCalls->push_back("synced " + NameOfDescriptor(fd));
    }
    return rc;
}

extern "C" ssize_t __wrap_getrandom(void* buffer, size_t size, unsigned flags) {
    if (chosenRandom.size() != size) return __real_getrandom(buffer, size, flags);
    std::copy_n(chosenRandom.begin(), size, static_cast<char*>(buffer));
    chosenRandom.clear();
    if (whenRandomIsChosen) std::exchange(whenRandomIsChosen, nullptr)();
    return static_cast<ssize_t>(size);
}

namespace {

namespace fs = std::filesystem;
using platform::FilePair;
using platform::FileStep;
using testing_support::TempDir;

class FileReplace : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::ClearFileFaults();
        fs::create_directory(dir / "DB");
    }
    void TearDown() override {
        platform::ClearFileFaults();
        chosenRandom.clear();
        whenRandomIsChosen = nullptr;
        beforeFlush = nullptr;
        whileFlushing = nullptr;
    }

    FilePair Pair() const {
        FilePair p;
        const std::string db = (dir / "DB").string();
        p.target[0] = db + "/VELT.DTA";
        p.target[1] = db + "/VELT.inx";
        p.temporary[0] = db + "/VELT.DTA.new";
        p.temporary[1] = db + "/VELT.inx.new";
        p.marker = db + "/VELT.commit";
        return p;
    }
    // The steps of a save of "new data" and "new index" over the old pair,
    // which must succeed.
    // The trace holds the renames and removals and, as "synced NAME", every
    // flush that reached the system, in the order they were made.
    std::vector<std::string> TracedSave() const {
        std::vector<std::string> trace;
        platform::TraceFileSteps(&trace);
        systemCalls = &trace;
        const bool saved = !platform::ReplaceFilePair(Pair(), "new data", "new index").Failed();
        systemCalls = nullptr;
        platform::TraceFileSteps(nullptr);
        EXPECT_TRUE(saved);
        return trace;
    }
    std::vector<std::string> Names(const std::string& folder = "DB") const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / folder)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) const { return dir.Read(name); }

    TempDir dir;
};

// The position of the first line of the trace that starts with the text.
std::ptrdiff_t Where(const std::vector<std::string>& trace, const std::string& start) {
    auto at = std::find_if(trace.begin(), trace.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    return at == trace.end() ? -1 : at - trace.begin();
}

// The position of the line itself, or -1.
std::ptrdiff_t WhereExactly(const std::vector<std::string>& trace, const std::string& line) {
    auto at = std::find(trace.begin(), trace.end(), line);
    return at == trace.end() ? -1 : at - trace.begin();
}

// What the trace says of a flush of that file or folder: the name as the
// system gives it back, links in its folder resolved.
std::string Synced(const fs::path& path) {
    return "synced " + (fs::canonical(path.parent_path()) / path.filename()).string();
}

// Each file is flushed before it is renamed, the marker before the first
// rename, the folder after the last; a save that skips any of them fails.
TEST_F(FileReplace, EveryFileIsFlushedBeforeItsRenameAndTheFolderAfter) {
    dir.Write("DB/VELT.DTA", "old data");
    dir.Write("DB/VELT.inx", "old index");
    const std::vector<std::string> trace = TracedSave();
    ASSERT_FALSE(HasFailure());

    std::vector<std::string> renames;
    for (const std::string& line : trace) {
        if (line.rfind("rename ", 0) == 0) renames.push_back(line);
    }
    ASSERT_EQ(renames.size(), 2u) << ::testing::PrintToString(trace);
    const fs::path db = dir / "DB";
    for (int i = 0; i < 2; ++i) {
        // "rename FROM TO": the temporary is flushed before it moves.
        const std::string& rename = renames[static_cast<std::size_t>(i)];
        const std::string from = rename.substr(7, rename.find(' ', 7) - 7);
        EXPECT_EQ(rename.substr(rename.rfind(' ') + 1), Pair().target[i]);
        const auto flushed = Where(trace, Synced(from));
        ASSERT_GE(flushed, 0) << from << " never flushed: " << ::testing::PrintToString(trace);
        EXPECT_LT(flushed, Where(trace, rename));
    }
    const auto marker = Where(trace, Synced(db / "VELT.commit."));
    ASSERT_GE(marker, 0) << ::testing::PrintToString(trace);
    EXPECT_LT(marker, Where(trace, renames[0]));
    // The marker's name is durable before anything moves, the renames after.
    const std::string folder = Synced(db);
    const auto folderBefore = WhereExactly(trace, folder);
    EXPECT_GT(folderBefore, marker);
    EXPECT_LT(folderBefore, Where(trace, renames[0]));
    // The renames are durable before the marker goes, and its removal after.
    const auto removed = Where(trace, "remove " + db.string() + "/VELT.commit.");
    ASSERT_GT(removed, Where(trace, renames[1])) << ::testing::PrintToString(trace);
    bool folderBetween = false;
    for (auto i = Where(trace, renames[1]); i < removed; ++i) {
        if (trace[static_cast<std::size_t>(i)] == folder) folderBetween = true;
    }
    EXPECT_TRUE(folderBetween) << ::testing::PrintToString(trace);
    EXPECT_EQ(trace.back(), folder);
    EXPECT_EQ(Read("DB/VELT.DTA"), "new data");
    EXPECT_EQ(Read("DB/VELT.inx"), "new index");
    EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
}

// The three files' temporaries are all written before the first is flushed,
// so that their flushes can share one commit of the disk's journal, and the
// marker comes only after the last flush.
TEST_F(FileReplace, TheTemporariesAreWrittenTogetherAndFlushedBeforeTheMarker) {
    dir.Write("DB/VELT.DTA", "old data");
    dir.Write("DB/VELT.inx", "old index");
    dir.Write("DB/VELT.VSD", "old side");
    FilePair pair = Pair();
    pair.target[2] = (dir / "DB/VELT.VSD").string();
    // At each flush of a temporary: what the folder holds then, "NAME=BYTES"
    // for each temporary and "marker" for a marker.
    std::vector<std::vector<std::string>> seen;
    beforeFlush = [&](const std::string& name) {
        if (!name.ends_with(".new")) return;
        std::vector<std::string> folder;
        for (const std::string& entry : Names()) {
            if (entry.ends_with(".new")) {
                folder.push_back(entry.substr(0, entry.find('.', 5)) + "=" + Read("DB/" + entry));
            } else if (entry.starts_with("VELT.commit")) {
                folder.push_back("marker");
            }
        }
        seen.push_back(folder);
    };
    ASSERT_FALSE(platform::ReplaceFilePair(pair, "new data", "new index", "new side").Failed());
    beforeFlush = nullptr;
    const std::vector<std::string> whole = {"VELT.DTA=new data", "VELT.VSD=new side",
                                            "VELT.inx=new index"};
    EXPECT_EQ(seen, std::vector<std::vector<std::string>>(3, whole));
    EXPECT_EQ(Read("DB/VELT.VSD"), "new side");

    // The three flushes are under way at once: each waits until the others
    // have come (or, should they never come, for ten seconds).
    std::mutex m;
    std::condition_variable arrived;
    int flushing = 0, together = 0;
    whileFlushing = [&](const std::string& name) {
        if (!name.ends_with(".new")) return;
        std::unique_lock<std::mutex> lock(m);
        ++flushing;
        arrived.notify_all();
        if (arrived.wait_for(lock, std::chrono::seconds(10), [&] { return flushing == 3; }))
            ++together;
    };
    ASSERT_FALSE(platform::ReplaceFilePair(pair, "data 2", "index 2", "side 2").Failed());
    whileFlushing = nullptr;
    EXPECT_EQ(together, 3);
}

// A third file given as pieces is written as their bytes one after another,
// however many there are and wherever the empty ones fall, both when it is
// renamed into place and when it is copied into for its other hard link.
TEST_F(FileReplace, AThirdFileOfPiecesIsTheirBytesInTurn) {
    std::vector<std::string> texts;
    for (int i = 0; i < 700; ++i) {
        texts.push_back(i % 3 == 0 ? std::string() : std::string(i % 50, 'a' + i % 26) + "\n");
    }
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string whole;
    for (const std::string& t : texts) whole += t;
    FilePair pair = Pair();
    pair.target[2] = (dir / "DB/VELT.VSD").string();
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "copied into" : "renamed");
        dir.Write("DB/VELT.VSD", "old side");
        if (linked) fs::create_hard_link(dir / "DB/VELT.VSD", dir / "side.copy");
        ASSERT_FALSE(platform::ReplaceFilePair(pair, "data", "index", pieces).Failed());
        EXPECT_EQ(Read("DB/VELT.VSD"), whole);
        if (linked) {
            EXPECT_EQ(Read("side.copy"), whole);
        }
    }
}

// A file with a second hard link is written into in place: its new contents
// are flushed before the save goes on to remove its marker.
TEST_F(FileReplace, AFileCopiedIntoIsFlushedBeforeTheMarkerGoes) {
    dir.Write("DB/VELT.DTA", "old data");
    dir.Write("DB/VELT.inx", "old index");
    fs::create_hard_link(dir / "DB/VELT.inx", dir / "index.copy");
    const std::vector<std::string> trace = TracedSave();
    ASSERT_FALSE(HasFailure());
    const std::string index = Pair().target[1];
    const auto copied = Where(trace, "copy " + index);
    ASSERT_GE(copied, 0) << ::testing::PrintToString(trace);
    const auto flushed = WhereExactly(trace, Synced(index));
    ASSERT_GE(flushed, 0) << ::testing::PrintToString(trace);
    EXPECT_LT(flushed, copied);
    EXPECT_LT(copied, Where(trace, "remove " + (dir / "DB").string() + "/VELT.commit."));
    EXPECT_EQ(Read("index.copy"), "new index");
}

// SIGTERM raised right after the first rename is held until the second is
// done: the process ends by it, with the new pair whole on the disk.
TEST_F(FileReplace, ATerminationBetweenTheRenamesWaitsForThePairToBeWhole) {
    for (int after : {1, 2}) {
        SCOPED_TRACE("SIGTERM after rename " + std::to_string(after));
        dir.Write("DB/VELT.DTA", "old data");
        dir.Write("DB/VELT.inx", "old index");
        const pid_t child = fork();
        if (child == 0) {
            ::signal(SIGTERM, SIG_DFL);
            platform::RaiseAfterRename(after, SIGTERM);
            platform::IoResult r = platform::ReplaceFilePair(Pair(), "new data", "new index");
            _exit(r.Failed() ? 3 : 4);  // reached only when the signal was lost
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(Read("DB/VELT.DTA"), "new data");
        EXPECT_EQ(Read("DB/VELT.inx"), "new index");
        // Nothing is left for the next start to do.
        ASSERT_FALSE(platform::CompleteFilePairReplacement(Pair()).Failed());
        EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
    }
}

// A symbolic link stays a link and the file it names is updated, in a folder
// of its own; a file with a second hard link is written into, so both names
// keep seeing it.
TEST_F(FileReplace, LinksAreWrittenThroughAndKept) {
    fs::create_directory(dir / "SYNCED");
    dir.Write("SYNCED/real.dta", "old data");
    dir.Write("DB/VELT.inx", "old index");
    fs::create_symlink("../SYNCED/real.dta", dir / "DB/VELT.DTA");
    fs::create_hard_link(dir / "DB/VELT.inx", dir / "SYNCED/index.copy");

    for (const char* round : {"first", "second"}) {
        SCOPED_TRACE(round);
        const std::string data = std::string(round) + " data";
        const std::string index = std::string(round) + " index, somewhat longer";
        ASSERT_FALSE(platform::ReplaceFilePair(Pair(), data, index).Failed());
        EXPECT_TRUE(fs::is_symlink(dir / "DB/VELT.DTA"));
        EXPECT_EQ(Read("SYNCED/real.dta"), data);
        EXPECT_EQ(Read("DB/VELT.inx"), index);
        EXPECT_EQ(Read("SYNCED/index.copy"), index);
        EXPECT_EQ(fs::hard_link_count(dir / "DB/VELT.inx"), 2u);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
        EXPECT_EQ(Names("SYNCED"), (std::vector<std::string>{"index.copy", "real.dta"}));
    }

    // A link to a pair not yet there makes its file, and a power cut between
    // the two files is finished through the link at the next start.
    fs::remove(dir / "SYNCED/real.dta");
    platform::CutPowerAfterRename(1);
    EXPECT_THROW((void)platform::ReplaceFilePair(Pair(), "cut data", "cut index"),
                 platform::SimulatedPowerCut);
    EXPECT_EQ(Read("SYNCED/real.dta"), "cut data");
    ASSERT_FALSE(platform::CompleteFilePairReplacement(Pair()).Failed());
    EXPECT_EQ(Read("SYNCED/index.copy"), "cut index");
    EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));

    // A link that goes round in a circle fails before anything is written.
    fs::remove(dir / "DB/VELT.DTA");
    fs::create_symlink("VELT.DTA", dir / "DB/VELT.DTA");
    EXPECT_EQ(platform::ReplaceFilePair(Pair(), "x", "y").code, platform::ioerror::PathNotFound);
    EXPECT_EQ(Read("DB/VELT.inx"), "cut index");
}

// A file without write permission stays byte for byte, whoever runs the save
// (root included), and the other file is not touched either.
TEST_F(FileReplace, AReadOnlyFileFailsWithAccessDeniedBeforeAnythingIsWritten) {
    for (int readOnly : {0, 1}) {
        SCOPED_TRACE(readOnly == 0 ? "data file read-only" : "index file read-only");
        dir.Write("DB/VELT.DTA", "old data");
        dir.Write("DB/VELT.inx", "old index");
        const fs::path locked = dir / (readOnly == 0 ? "DB/VELT.DTA" : "DB/VELT.inx");
        fs::permissions(locked,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const platform::IoResult r = platform::ReplaceFilePair(Pair(), "new data", "new index");
        EXPECT_EQ(r.code, platform::ioerror::AccessDenied);
        EXPECT_EQ(r.file, readOnly);
        EXPECT_EQ(Read("DB/VELT.DTA"), "old data");
        EXPECT_EQ(Read("DB/VELT.inx"), "old index");
        EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
        fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    }
}

// A save's temporaries and marker have a random part, are never an existing
// name, and the marker names them; the leftovers of today's and of the older
// fixed names are completed or discarded alike.
TEST_F(FileReplace, NamesOfItsOwnAndLeftoversOfBothKinds) {
    dir.Write("DB/VELT.DTA", "old data");
    dir.Write("DB/VELT.inx", "old index");
    // Somebody else's file of the older temporary name is not written into.
    const std::vector<std::string> trace = TracedSave();
    ASSERT_FALSE(HasFailure());
    std::string first;
    for (const std::string& line : trace) {
        if (line.rfind("rename ", 0) == 0) {
            first = fs::path(line.substr(7, line.find(' ', 7) - 7)).filename().string();
            break;
        }
    }
    ASSERT_EQ(first.size(), std::string("VELT.DTA.abcdef.new").size()) << first;
    EXPECT_EQ(first.substr(0, 9), "VELT.DTA.");
    EXPECT_EQ(first.substr(15), ".new");

    const std::string db = (dir / "DB").string();
    const auto marker = [&](const std::string& head, const std::string& files) {
        return head + std::string(1, '\0') + files + "COMPLETE" + std::string(1, '\0');
    };
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::map<std::string, std::string> files;  // written into DB first
        std::string data, index;                   // what the pair is after
    } cases[] = {
        {"an older marker with its fixed names",
         {{"VELT.DTA.new", "older data"},
          {"VELT.inx.new", "older index"},
          {"VELT.commit",
           marker("VELTARO PAIR", db + "/VELT.DTA.new" + nul + db + "/VELT.DTA" + nul + db +
                                      "/VELT.inx.new" + nul + db + "/VELT.inx" + nul)}},
         "older data",
         "older index"},
        {"today's marker with the data file already renamed",
         {{"VELT.inx.Qx81zA.new", "today's index"},
          {"VELT.commit.Qx81zA",
           marker("VELTARO PAIR 2", db + nul + "R" + nul + db + "/VELT.DTA.Qx81zA.new" + nul + db +
                                        "/VELT.DTA" + nul + "R" + nul + db +
                                        "/VELT.inx.Qx81zA.new" + nul + db + "/VELT.inx" + nul)}},
         "new data",
         "today's index"},
        {"temporaries of both kinds without a marker",
         {{"VELT.DTA.new", "half"}, {"VELT.DTA.k2PwQ9.new", "half"}, {"VELT.inx.k2PwQ9.new", ""}},
         "new data",
         "new index"},
        {"today's marker cut short",
         {{"VELT.DTA.Rt5mNb.new", "cut"}, {"VELT.commit.Rt5mNb", "VELTARO PAIR 2" + nul + db}},
         "new data",
         "new index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("DB/VELT.DTA", "new data");
        dir.Write("DB/VELT.inx", "new index");
        for (const auto& [name, bytes] : c.files) dir.Write("DB/" + name, bytes);
        ASSERT_FALSE(platform::CompleteFilePairReplacement(Pair()).Failed());
        EXPECT_EQ(Read("DB/VELT.DTA"), c.data);
        EXPECT_EQ(Read("DB/VELT.inx"), c.index);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
    }

    // A NUL in a name would cut it short where the system reads it.
    FilePair broken = Pair();
    broken.target[1] = db + std::string("/VELT", 5) + nul + ".inx";
    EXPECT_EQ(platform::ReplaceFilePair(broken, "x", "y").code, platform::ioerror::PathNotFound);
    // Two names for one file would leave it with half of the pair.
    FilePair same = Pair();
    fs::create_symlink("VELT.DTA", dir / "DB/SAME.inx");
    same.target[1] = db + "/SAME.inx";
    EXPECT_EQ(platform::ReplaceFilePair(same, "x", "y").code, platform::ioerror::AccessDenied);
    EXPECT_EQ(Read("DB/VELT.DTA"), "new data");
}

// Data and index that end at one file would leave it with half of the pair;
// the save is refused before anything is written.
TEST_F(FileReplace, DataAndIndexThatAreOneFileAreRefused) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"two links to one file",
         [&] {
             dir.Write("DB/real", "theirs");
             fs::create_symlink("real", dir / "DB/VELT.DTA");
             fs::create_symlink("real", dir / "DB/VELT.inx");
         }},
        {"two links to a file not there yet",
         [&] {
             fs::create_symlink("real", dir / "DB/VELT.DTA");
             fs::create_symlink("real", dir / "DB/VELT.inx");
         }},
        {"two hard links of one file",
         [&] {
             dir.Write("DB/VELT.DTA", "theirs");
             fs::create_hard_link(dir / "DB/VELT.DTA", dir / "DB/VELT.inx");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "DB");
        fs::create_directory(dir / "DB");
        c.make();
        const std::vector<std::string> before = Names();
        const platform::IoResult r = platform::ReplaceFilePair(Pair(), "new data", "new index");
        // Reported as the index's writing, before any file of the save is made.
        EXPECT_EQ(r.code, platform::ioerror::AccessDenied);
        EXPECT_EQ(r.step, FileStep::Write);
        EXPECT_EQ(r.file, 1);
        EXPECT_EQ(Names(), before);
        for (const std::string& name : before) {
            if (fs::exists(dir / "DB" / name)) {
                EXPECT_EQ(Read("DB/" + name), "theirs");
            }
        }
    }
}

// A file or a link that appears at the name a save has just chosen for one
// of its temporaries is left as it is: the save takes another name, writes
// nothing through the link, and the pair is replaced all the same.
TEST_F(FileReplace, ANamePlantedWhereATemporaryWillGoIsLeftAlone) {
    const struct {
        const char* what;
        const char* name;
        bool link;
    } cases[] = {
        {"a file at the data file's temporary", "VELT.DTA.AAAAAA.new", false},
        {"a link at the data file's temporary", "VELT.DTA.AAAAAA.new", true},
        {"a link at the index's temporary", "VELT.inx.AAAAAA.new", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "DB");
        fs::create_directory(dir / "DB");
        dir.Write("DB/VELT.DTA", "old data");
        dir.Write("DB/VELT.inx", "old index");
        dir.Write("victim", "theirs");
        const fs::path planted = dir / "DB" / c.name;
        chosenRandom = std::string(6, '\0');  // the first letter of each place: "AAAAAA"
        whenRandomIsChosen = [&] {
            if (c.link) {
                fs::create_symlink(dir / "victim", planted);
            } else {
                dir.Write(std::string("DB/") + c.name, "planted");
            }
        };
        ASSERT_FALSE(platform::ReplaceFilePair(Pair(), "new data", "new index").Failed());
        EXPECT_EQ(Read("DB/VELT.DTA"), "new data");
        EXPECT_EQ(Read("DB/VELT.inx"), "new index");
        EXPECT_EQ(Read("victim"), "theirs");
        EXPECT_EQ(fs::is_symlink(planted), c.link);
        if (!c.link) {
            EXPECT_EQ(Read(std::string("DB/") + c.name), "planted");
        }
        EXPECT_EQ(Names().size(), 3u) << ::testing::PrintToString(Names());
    }
}

// Runs the call in a child and answers whether it came back within the time:
// a FIFO with nobody at the other end must never make it wait.
template <typename Call>
bool ReturnsAtOnce(Call call) {
    const pid_t child = fork();
    if (child == 0) _exit(call() ? 0 : 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileReplace, AFifoIsRefusedWithoutWaiting) {
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(platform::IsOutputFile(fifo));
    EXPECT_FALSE(platform::IsOutputFile(dir.Path().string()));
    EXPECT_TRUE(platform::IsOutputFile("/dev/null"));
    EXPECT_TRUE(platform::IsOutputFile((dir / "not yet there").string()));
    EXPECT_TRUE(ReturnsAtOnce([&] {
        return platform::WriteWholeFile(fifo, "x").code == platform::ioerror::AccessDenied;
    }));
    EXPECT_TRUE(ReturnsAtOnce([&] {
        std::string bytes;
        return platform::ReadWholeFile(fifo, bytes, 100).code == platform::ioerror::AccessDenied;
    }));
    EXPECT_TRUE(ReturnsAtOnce([&] {
        platform::FileReader reader;
        return reader.Open(fifo, 100).code == platform::ioerror::AccessDenied;
    }));
    // A character device still takes output.
    EXPECT_FALSE(platform::WriteWholeFile("/dev/null", "x").Failed());
}

// VELT.CFG's replacement: through a link, never onto a read-only file, and
// nothing of it left beside the file.
TEST_F(FileReplace, ASingleFileIsReplacedThroughItsLinkAndNeverWhenReadOnly) {
    dir.Write("real.cfg", "old");
    fs::create_symlink("real.cfg", dir / "VELT.CFG");
    ASSERT_FALSE(platform::ReplaceFile((dir / "VELT.CFG").string(), "new").Failed());
    EXPECT_TRUE(fs::is_symlink(dir / "VELT.CFG"));
    EXPECT_EQ(Read("real.cfg"), "new");
    fs::permissions(dir / "real.cfg", fs::perms::owner_read);
    const platform::IoResult r = platform::ReplaceFile((dir / "VELT.CFG").string(), "newer");
    EXPECT_EQ(r.code, platform::ioerror::AccessDenied);
    EXPECT_EQ(r.step, FileStep::Create);
    EXPECT_EQ(Read("real.cfg"), "new");
    EXPECT_EQ(Names("."), (std::vector<std::string>{"DB", "VELT.CFG", "real.cfg"}));
}

}  // namespace
