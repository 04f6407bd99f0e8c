// The safe replacement of one file, and of the database's pair of files (with
// a third file beside them when it has one) and their commit marker, and the
// completion at the next start of a replacement that was interrupted.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_errors.h"

namespace platform {

// Replaces one file safely: the bytes go to a new file of our own beside it,
// are flushed, and only then renamed onto it; a symbolic link is written
// through to the file it names. A file that may not be written fails at the
// Create step with access denied, before anything is written.
IoResult ReplaceFile(const std::string& hostPath, std::string_view bytes);

// Two files that are replaced together, or three when target[2] is given.
// target: the names the files have (a symbolic link is written through to the
// file it names). temporary and marker: the fixed names that older saves used
// for the new contents and the commit marker; their leftovers are completed
// or discarded (the third file is younger than those names: its temporary
// may be empty). Each save makes names of its own from them instead:
// "<final target>.<random>.new" beside each file the links lead to and
// "<marker>.<random>" for the marker. A failure names its file by the
// IoResult's file: 0 and 1 the pair, MarkerFile the marker, ThirdFile the
// third file.
constexpr int MarkerFile = 2;
constexpr int ThirdFile = 3;
struct FilePair {
    std::string target[3];
    std::string temporary[3];
    std::string marker;
    // The file each target's links finally lead to, where a look has just
    // found it; empty: found when needed.
    std::string final[3];
    // How many files are replaced together: 2, or 3 with a third target.
    int Count() const { return target[2].empty() ? 2 : 3; }
};

// Writes every new content under names of this save's own (created with
// O_EXCL | O_NOFOLLOW) and flushes them; only then writes the marker, which
// names them all, puts each into place and removes the marker, with every signal
// that ends the process held back meanwhile. Any replacement that a marker
// shows was left unfinished is completed first. A file with more than one
// hard link is copied into once its complete new contents are on the disk,
// so that all its names keep it; any other file is replaced by a rename. A
// file the user may not write (no write permission at all, or refused by the
// system) fails with access denied before anything is written. On a failure
// before the first file is in place, the temporaries are removed and the old
// files stay as they were. third is written only when the pair has a third
// target.
IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second,
                         std::string_view third = {});
// The same with the third file's contents as pieces that are written one
// after another, so that a caller need not copy them together first.
using FilePieces = std::span<const std::string_view>;
IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second,
                         FilePieces third);

// For the next start: a marker left behind means every temporary was
// complete, so the replacement is finished by putting what is still waiting
// into place; without a marker, leftover temporaries are an unfinished save
// and go. Markers and temporaries of the older fixed names are handled alike.
// A marker is acted on only when every name in it is one the pair itself can
// have: a file of the pair (or its third file) by its name or by the file its link finally names,
// or a temporary of the form a save makes beside one of those. Any other
// marker, and one that is not a regular file, is left as it is and listed in
// refused; while one is there nothing is discarded either.
// placed: whether a file of the pair was put into place, so that what was
// looked at before is so no more.
IoResult CompleteFilePairReplacement(const FilePair& pair,
                                     std::vector<std::string>* refused = nullptr,
                                     bool* placed = nullptr);

// What earlier saves of a pair left, found without changing anything.
struct PairLeftovers {
    bool unfinished = false;           // a marker of the pair's own waits to be completed
    std::vector<std::string> refused;  // markers that would be left as they are
};
IoResult FindPairLeftovers(const FilePair& pair, PairLeftovers& found);

// Whether a replacement of the pair left anything for the next start to
// complete or discard: a marker or a temporary, of today's names or the older
// fixed ones.
bool ReplacementLeftBehind(const FilePair& pair);

}  // namespace platform
