// What the replacement of a pair shares, for it alone: the names a save
// makes of its own, and the commit marker that lists them, written and read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
struct FilePair;
}

namespace platform::internal {

// The random part of a save's own names: six letters and digits.
constexpr std::size_t RandomPartLength = 6;
std::string RandomPart();
// True when name is prefix + "." + a random part (+ suffix), case aside.
bool IsOwnName(const std::string& name, const std::string& prefix, std::string_view suffix);

enum class Placing { Rename, CopyInto };

struct PlannedFile {
    std::string temporary;
    std::string target;  // the final file, links followed
    Placing placing = Placing::Rename;
};

// The files a marker can name: the pair, and a third file beside it.
constexpr int MostMarkedFiles = 3;
using PlannedFiles = PlannedFile[MostMarkedFiles];

// The marker of a save of count files (2 or 3), the first count of files.
std::string MarkerContents(const std::string& folder, const PlannedFiles& files, int count);

// The names the pair itself can have, as they are found now: each file by the
// name it is given and by the file its link finally names (the same name when
// it is no link), and the temporary of the older fixed name. A file the pair
// does not have (no third target) and a temporary without a fixed name are
// empty and match nothing. A marker's names
// are compared with them as plain absolute paths, but only these strings are
// ever handed to the system.
struct OwnNames {
    std::string cwd;
    std::string named[MostMarkedFiles], final[MostMarkedFiles], oldTemporary[MostMarkedFiles];
    std::string plainNamed[MostMarkedFiles], plainFinal[MostMarkedFiles],
        plainOldTemporary[MostMarkedFiles];
};
OwnNames OwnNamesOf(const FilePair& pair);

enum class Verdict {
    Complete,  // whole, and all its own: to be finished
    CutShort,  // being written when the save stopped; nothing had moved
    Refused,   // names something else, or is no marker: left as it is
};

// What a marker's bytes are, with the files it says to put into place as the
// pair's own names and how many they are (count). folderNow: the folder the
// marker is in.
Verdict JudgeMarker(std::string_view bytes, const std::string& folderNow, const OwnNames& own,
                    PlannedFiles& files, int& count);

// Reads a marker. Answers 0 with its bytes, -1 when it is no marker to read,
// or the errno of a failure.
int ReadMarker(const std::string& path, std::string& bytes);

}  // namespace platform::internal
