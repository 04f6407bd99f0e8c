#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_faults.h"
#include "platform/file_read_write.h"
#include "platform/file_steps.h"
#include "platform/pair_marker.h"

namespace platform {

using namespace internal;

namespace {

// The bound of the files read whole here: a file of the pair, or the third
// beside it, is a database file, far smaller than this.
constexpr std::size_t PairFileLimit = 16 * 1024 * 1024;

// The failure's file number of the i-th file replaced together.
int FileNumber(int i) {
    return i < 2 ? i : ThirdFile;
}

// Every signal whose default ends the process and that another process (or
// the terminal) can send; none may end the program between two renames.
constexpr int HeldSignalNumbers[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                     SIGALRM, SIGPWR,  SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE};

// Holds those signals back for as long as it lives, so that a user's Ctrl-C,
// a closing terminal or a kill cannot end the program between the two
// renames; they are delivered once the replacement is whole.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : HeldSignalNumbers) sigaddset(&set, sig);
        held_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
    }
    ~HeldSignals() {
        if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t previous_;
    bool held_ = false;
};

// The names in folders, each folder read once however often it is asked for:
// a recovery looks in the same folder for markers and for both files'
// temporaries.
class FolderNames {
  public:
    const std::vector<std::string>& In(const std::string& folder) {
        for (const auto& [name, entries] : folders_) {
            if (name == folder) return entries;
        }
        std::vector<std::string> entries = FolderEntryNames(folder);
        std::sort(entries.begin(), entries.end());
        folders_.emplace_back(folder, std::move(entries));
        return folders_.back().second;
    }
    // Whether the folder held an entry of that path's name when it was read.
    bool Holds(const std::string& path) {
        const std::vector<std::string>& entries = In(DirectoryOf(path));
        return std::binary_search(entries.begin(), entries.end(), BaseName(path));
    }

  private:
    std::vector<std::pair<std::string, std::vector<std::string>>> folders_;
};

// The entries of the folder that are prefix + "." + a random part + suffix.
std::vector<std::string> OwnNamesIn(FolderNames& names, const std::string& folder,
                                    const std::string& prefix, std::string_view suffix) {
    std::vector<std::string> found;
    for (const std::string& name : names.In(folder)) {
        // Only names long enough to carry a random part can be ours.
        if (name.size() > RandomPartLength && IsOwnName(name, prefix, suffix))
            found.push_back(folder + "/" + name);
    }
    return found;
}

// Copies the complete contents into the file in place, so that every hard
// link to it sees them: written over the old bytes, cut to length, flushed.
int CopyInto(const std::string& target, FilePieces bytes) {
    if (int injected = FaultFor(FileStep::Rename)) return injected;
    int fd;
    do {
        fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EACCES;
    }
    int e = WriteAll(fd, bytes);
    if (e == 0 && ::ftruncate(fd, static_cast<off_t>(SizeOf(bytes))) != 0) e = errno;
    if (e == 0 && FlushToDisk()) {
        while (::fsync(fd) != 0) {
            if (errno != EINTR) {
                e = errno;
                break;
            }
        }
    }
    if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
    if (e == 0) Trace("copy", target);
    return e;
}

// Puts one complete temporary into place as its marker says.
int PlaceFile(const PlannedFile& f, FilePieces contents) {
    if (f.placing == Placing::Rename) return RenameFile(f.temporary, f.target);
    if (int e = CopyInto(f.target, contents)) return e;
    if (int e = RemoveFile(f.temporary)) return e;
    return 0;
}

// The file the target's links finally lead to.
std::string FinalOf(const FilePair& pair, int i) {
    return pair.final[i].empty() ? FinalName(pair.target[i]) : pair.final[i];
}

// Removes the temporaries of a save that never reached its marker: those of
// the fixed names that older saves used, and today's, beside each file's name
// and beside the file its link leads to.
IoResult DiscardTemporaries(const FilePair& pair, FolderNames& names) {
    for (int i = 0; i < pair.Count(); ++i) {
        if (pair.temporary[i].empty()) continue;
        if (int e = RemoveFile(pair.temporary[i])) return Fail(e, FileStep::Remove, FileNumber(i));
    }
    for (int i = 0; i < pair.Count(); ++i) {
        const std::string final = FinalOf(pair, i);
        std::vector<std::string> folders = {DirectoryOf(final)};
        if (DirectoryOf(pair.target[i]) != folders[0])
            folders.push_back(DirectoryOf(pair.target[i]));
        for (const std::string& folder : folders) {
            for (const std::string& t : OwnNamesIn(names, folder, BaseName(final), ".new")) {
                if (int e = RemoveFile(t)) return Fail(e, FileStep::Remove, FileNumber(i));
            }
        }
    }
    return {};
}

struct FoundMarker {
    std::string path;
    Verdict verdict = Verdict::Refused;
    PlannedFiles files;
    int count = 2;
};

// Every marker of the pair, of today's names and of the older fixed one, with
// what it is. A marker that cannot be read is a failure; one that is gone
// meanwhile is no marker.
IoResult FindMarkers(const FilePair& pair, FolderNames& names, std::vector<FoundMarker>& found) {
    std::vector<std::string> paths;
    if (names.Holds(pair.marker)) paths.push_back(pair.marker);
    const std::string folder = DirectoryOf(pair.marker);
    for (const std::string& m : OwnNamesIn(names, folder, BaseName(pair.marker), "")) {
        paths.push_back(m);
    }
    if (paths.empty()) return {};
    const OwnNames own = OwnNamesOf(pair);
    for (const std::string& path : paths) {
        FoundMarker m;
        m.path = path;
        std::string bytes;
        int e = ReadMarker(path, bytes);
        if (e == ENOENT) continue;
        if (e > 0) return Fail(e, FileStep::Read, MarkerFile);
        if (e == 0) m.verdict = JudgeMarker(bytes, folder, own, m.files, m.count);
        found.push_back(std::move(m));
    }
    return {};
}

// Finishes what a marker of the pair's own says, and removes it.
IoResult CompleteMarker(const FoundMarker& marker) {
    if (marker.verdict == Verdict::Complete) {
        // The marker was written only after every temporary was complete on
        // the disk, so whatever is still waiting belongs in place.
        HeldSignals held;
        std::vector<std::string> touched;
        for (int i = 0; i < marker.count; ++i) {
            const PlannedFile& f = marker.files[i];
            if (!Exists(f.temporary)) continue;  // in place before the interruption
            std::string contents;
            if (f.placing == Placing::CopyInto) {
                IoResult r = ReadWholeFile(f.temporary, contents, PairFileLimit);
                if (r.Failed()) return IoResult{r.code, r.step, FileNumber(i)};
            }
            const std::string_view whole = contents;
            if (int e = PlaceFile(f, FilePieces(&whole, 1))) {
                return Fail(e, FileStep::Rename, FileNumber(i));
            }
            touched.push_back(DirectoryOf(f.target));
        }
        for (const std::string& dir : touched) FlushDirectory(dir);
    }
    // A marker cut short was being written when the save stopped: nothing had
    // moved, so the old pair is whole and its temporaries go with the rest.
    if (int e = RemoveFile(marker.path)) return Fail(e, FileStep::Remove, MarkerFile);
    FlushDirectory(DirectoryOf(marker.path));
    return {};
}

}  // namespace

IoResult CompleteFilePairReplacement(const FilePair& pair, std::vector<std::string>* refused,
                                     bool* placed) {
    FolderNames names;
    std::vector<FoundMarker> markers;
    if (IoResult r = FindMarkers(pair, names, markers); r.Failed()) return r;
    if (placed) {
        *placed = std::any_of(markers.begin(), markers.end(),
                              [](const FoundMarker& m) { return m.verdict == Verdict::Complete; });
    }
    bool anyRefused = false;
    for (const FoundMarker& m : markers) {
        if (m.verdict == Verdict::Refused) {
            // Evidence of what somebody put there: never acted on, never removed.
            anyRefused = true;
            if (refused) refused->push_back(m.path);
            continue;
        }
        if (IoResult r = CompleteMarker(m); r.Failed()) return r;
    }
    // A refused marker may name temporaries that somebody wants to look at.
    if (anyRefused) return {};
    // What completing a marker moved is read again.
    if (!markers.empty()) names = FolderNames{};
    return DiscardTemporaries(pair, names);
}

IoResult FindPairLeftovers(const FilePair& pair, PairLeftovers& found) {
    found = PairLeftovers{};
    FolderNames names;
    std::vector<FoundMarker> markers;
    if (IoResult r = FindMarkers(pair, names, markers); r.Failed()) return r;
    for (const FoundMarker& m : markers) {
        if (m.verdict == Verdict::Complete) found.unfinished = true;
        if (m.verdict == Verdict::Refused) found.refused.push_back(m.path);
    }
    return {};
}

bool ReplacementLeftBehind(const FilePair& pair) {
    if (Exists(pair.marker)) return true;
    for (int i = 0; i < pair.Count(); ++i) {
        if (!pair.temporary[i].empty() && Exists(pair.temporary[i])) return true;
    }
    FolderNames names;
    if (!OwnNamesIn(names, DirectoryOf(pair.marker), BaseName(pair.marker), "").empty())
        return true;
    for (int i = 0; i < pair.Count(); ++i) {
        const std::string& target = pair.target[i];
        const std::string final = FinalOf(pair, i);
        for (const std::string& folder : {DirectoryOf(final), DirectoryOf(target)}) {
            if (!OwnNamesIn(names, folder, BaseName(final), ".new").empty()) return true;
        }
    }
    return false;
}

namespace {

// A NUL would cut a name short where the system reads it.
IoResult RefuseCutNames(const FilePair& pair) {
    for (int i = 0; i < pair.Count(); ++i) {
        if (HoldsControlByte(pair.target[i]) || HoldsControlByte(pair.temporary[i])) {
            return IoResult{ioerror::PathNotFound, FileStep::Create, FileNumber(i)};
        }
    }
    if (HoldsControlByte(pair.marker)) {
        return IoResult{ioerror::PathNotFound, FileStep::Create, MarkerFile};
    }
    return {};
}

// Each file as it finally is: a link is written through to the file it
// names, which must be one the user may write (MayReplace), and a file with
// other hard links is copied into, not replaced, so that every name keeps
// seeing it. Two names that meet would replace one file with the other's
// contents.
IoResult PlanTargets(const FilePair& pair, PlannedFiles& plan) {
    const int count = pair.Count();
    struct stat seen[MostMarkedFiles] = {};
    bool exists[MostMarkedFiles] = {};
    for (int i = 0; i < count; ++i) {
        if (int e = FollowLinks(pair.target[i], plan[i].target)) {
            return Fail(e, FileStep::Open, FileNumber(i));
        }
        struct stat& st = seen[i];
        if (::stat(plan[i].target.c_str(), &st) == 0) {
            exists[i] = true;
            if (!MayReplace(plan[i].target, st)) {
                return IoResult{ioerror::AccessDenied, FileStep::Write, FileNumber(i)};
            }
            if (st.st_nlink > 1) plan[i].placing = Placing::CopyInto;
        } else if (errno != ENOENT) {
            return Fail(errno, FileStep::Open, FileNumber(i));
        }
    }
    for (int i = 1; i < count; ++i) {
        for (int j = 0; j < i; ++j) {
            if (plan[i].target == plan[j].target ||
                (exists[i] && exists[j] && seen[i].st_dev == seen[j].st_dev &&
                 seen[i].st_ino == seen[j].st_ino)) {
                return IoResult{ioerror::AccessDenied, FileStep::Write, FileNumber(i)};
            }
        }
    }
    return {};
}

// Names of this save's own, which no other process shares: a random part,
// never an existing name (O_EXCL), never followed through a link. Answers
// the marker's name and gives each file its temporary.
std::string ChooseOwnNames(const FilePair& pair, PlannedFiles& plan) {
    std::string markerPath;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string random = RandomPart();
        markerPath = pair.marker + "." + random;
        bool taken = Exists(markerPath);
        for (int i = 0; i < pair.Count(); ++i) {
            plan[i].temporary = plan[i].target + "." + random + ".new";
            taken = taken || Exists(plan[i].temporary);
        }
        if (!taken) break;
    }
    return markerPath;
}

void RemoveTemporaries(const PlannedFiles& plan, int count) {
    for (int i = 0; i < count; ++i) ::unlink(plan[i].temporary.c_str());
}

// Every temporary is written before any is flushed, and the disk's writing
// of each is started at once; then they are flushed together, so that they
// wait for one commit of the file system's journal instead of one each. The
// marker that says they are complete is written only after all of them.
IoResult WriteTemporaries(const PlannedFiles& plan, const FilePieces (&contents)[3], int count) {
    int fd[MostMarkedFiles] = {-1, -1, -1};
    // On a failure: every descriptor still open closed, every temporary made
    // removed. Ours only when it was made: an existing name was not.
    auto fail = [&](int made, const IoResult& r) {
        for (int i = 0; i < count; ++i) {
            if (fd[i] >= 0) ::close(fd[i]);
        }
        RemoveTemporaries(plan, made);
        return r;
    };
    for (int i = 0; i < count; ++i) {
        IoResult r = WriteOpenFile(plan[i].temporary, contents[i], FileNumber(i),
                                   ModeToKeep(plan[i].target), Creation::Exclusive, fd[i]);
        if (r.Failed()) return fail(r.step == FileStep::Create ? i : i + 1, r);
        StartFlush(fd[i]);
    }
    int errors[MostMarkedFiles] = {};
    FlushTogether(fd, count, errors);
    for (int i = 0; i < count; ++i) {
        if (errors[i] != 0) return fail(count, Fail(errors[i], FileStep::Flush, FileNumber(i)));
        IoResult r = FlushAndClose(std::exchange(fd[i], -1), false, FileNumber(i));
        if (r.Failed()) return fail(count, r);
    }
    return {};
}

// Each folder once.
void FlushFolders(std::vector<std::string> folders) {
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) FlushDirectory(folder);
}

// The marker written and flushed, with the folders of every temporary, or
// on a failure nothing of this save left behind.
IoResult WriteMarker(const std::string& markerPath, const PlannedFiles& plan, int count) {
    const std::string markerFolder = DirectoryOf(markerPath);
    IoResult marked = WriteFile(markerPath, MarkerContents(markerFolder, plan, count), true,
                                MarkerFile, -1, Creation::Exclusive);
    if (marked.Failed()) {
        if (marked.step != FileStep::Create) ::unlink(markerPath.c_str());
        RemoveTemporaries(plan, count);
        return marked;
    }
    std::vector<std::string> folders;
    for (int i = 0; i < count; ++i) {
        if (DirectoryOf(plan[i].temporary) != markerFolder) {
            folders.push_back(DirectoryOf(plan[i].temporary));
        }
    }
    FlushFolders(std::move(folders));
    FlushDirectory(markerFolder);
    return {};
}

IoResult PlaceAll(const PlannedFiles& plan, const FilePieces (&contents)[3], int count,
                  const std::string& markerPath) {
    for (int i = 0; i < count; ++i) {
        if (int e = PlaceFile(plan[i], contents[i])) {
            if (i == 0 && plan[0].placing == Placing::Rename) {
                // Nothing has moved yet: the old files are whole.
                ::unlink(markerPath.c_str());
                RemoveTemporaries(plan, count);
            }
            // Once anything has moved (or a copy has begun) the marker stays,
            // so that the next save or start finishes what this one could not.
            return Fail(e, FileStep::Rename, FileNumber(i));
        }
        AfterRename();
    }
    return {};
}

// Every file is in place: their folders flushed, the marker goes.
IoResult RemoveMarker(const PlannedFiles& plan, int count, const std::string& markerPath) {
    std::vector<std::string> folders;
    for (int i = 0; i < count; ++i) folders.push_back(DirectoryOf(plan[i].target));
    FlushFolders(std::move(folders));
    if (int e = RemoveFile(markerPath)) return Fail(e, FileStep::Remove, MarkerFile);
    FlushDirectory(DirectoryOf(markerPath));
    return {};
}

}  // namespace

IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second,
                         std::string_view third) {
    return ReplaceFilePair(pair, first, second, FilePieces(&third, 1));
}

IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second,
                         FilePieces third) {
    if (IoResult r = RefuseCutNames(pair); r.Failed()) return r;
    // An unfinished replacement's marker must not outlive this one's new
    // temporaries: it would send them into place half written.
    if (IoResult r = CompleteFilePairReplacement(pair); r.Failed()) return r;
    const int count = pair.Count();
    PlannedFiles plan;
    if (IoResult r = PlanTargets(pair, plan); r.Failed()) return r;
    const std::string markerPath = ChooseOwnNames(pair, plan);
    const FilePieces contents[MostMarkedFiles] = {FilePieces(&first, 1), FilePieces(&second, 1),
                                                  third};
    if (IoResult r = WriteTemporaries(plan, contents, count); r.Failed()) return r;

    HeldSignals held;
    if (IoResult r = WriteMarker(markerPath, plan, count); r.Failed()) return r;
    if (IoResult r = PlaceAll(plan, contents, count, markerPath); r.Failed()) return r;
    return RemoveMarker(plan, count, markerPath);
}

IoResult ReplaceFile(const std::string& hostPath, std::string_view bytes) {
    if (HoldsControlByte(hostPath)) return IoResult{ioerror::PathNotFound, FileStep::Create, 0};
    std::string target;
    if (int e = FollowLinks(hostPath, target)) return Fail(e, FileStep::Create);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !MayReplace(target, st)) {
        return IoResult{ioerror::AccessDenied, FileStep::Create, 0};
    }
    std::string temporary;
    for (int attempt = 0; attempt < 32; ++attempt) {
        temporary = target + "." + RandomPart() + ".new";
        if (!Exists(temporary)) break;
    }
    IoResult r = WriteFile(temporary, bytes, true, 0, ModeToKeep(target), Creation::Exclusive);
    if (r.Failed()) {
        if (r.step != FileStep::Create) ::unlink(temporary.c_str());
        return r;
    }
    if (int e = RenameFile(temporary, target)) {
        ::unlink(temporary.c_str());
        return Fail(e, FileStep::Rename);
    }
    FlushDirectory(DirectoryOf(target));
    return {};
}

}  // namespace platform
