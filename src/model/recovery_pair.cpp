/*
 * Saves the table as a separate pair in a numbered folder under the database path, and later finds
 * such pairs and words the message about them. Writer and finder build folder names with the same
 * function and use the same test for an occupied folder, so a pair that is written can be found
 * again. The message is built from the folder list its caller passes in.
 */
#include "model/recovery_pair.h"

#include <sys/stat.h>

#include <cerrno>

#include "model/database_files.h"
#include "model/settings.h"
#include "platform/file_replace.h"
#include "platform/machine.h"

namespace velt {

namespace {

bool Exists(const platform::DosFiles& files, const std::string& dosName) {
    return files.Exists(dosName);
}

// One file is enough: half a pair still makes the folder occupied, so the writer passes it by and
// the finder lists it. The folder must end in a backslash, since the name is joined straight on.
bool HoldsPair(const platform::DosFiles& files, const SettingsRecord& settings,
               const std::string& folder) {
    const std::string stem = folder + settings.DatabaseName;
    return Exists(files, stem + ".DTA") || Exists(files, stem + ".inx");
}

// A name quoted for the shell, which would take its backslashes.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

std::string RecoveryFolder(const SettingsRecord& settings, int n) {
    return settings.DatabasePath + "RECOVER" + (n > 1 ? std::to_string(n) : std::string()) + "\\";
}

std::vector<std::string> RecoveryPairsFound(const platform::DosFiles& files,
                                            const SettingsRecord& settings) {
    std::vector<std::string> found;
    for (int n = 1; n <= RecoveryFolderCount; ++n) {
        const std::string folder = RecoveryFolder(settings, n);
        if (!Exists(files, folder)) break;
        if (HoldsPair(files, settings, folder)) found.push_back(folder);
    }
    return found;
}

platform::IoResult WriteRecoveryPair(const platform::DosFiles& files,
                                     const SettingsRecord& settings, AddressBook& book,
                                     std::string& folder) {
    for (int n = 1; n <= RecoveryFolderCount; ++n) {
        folder = RecoveryFolder(settings, n);
        if (HoldsPair(files, settings, folder)) continue;
        const std::string host = files.HostPath(folder);
        // EEXIST is no failure, because a folder that is there but holds neither file is used
        // again.
        if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) {
            return {platform::IoErrorFromErrno(errno, platform::FileStep::Create),
                    platform::FileStep::Create};
        }
        // With the last sync's values of the side file it was loaded with, so
        // that the pair taken back syncs on from where that sync left it.
        std::string bytes;
        const SideFileContents saved = ReadSavedSideFile(files, settings, book, bytes);
        // Built ahead of the call because the side file is made from the same data.
        const std::string data = DataFileOfTable(book);
        // The first free folder decides the result: a failed write is returned, and no later
        // folder is tried.
        return platform::ReplaceFilePair(FilePairOf(files, folder + settings.DatabaseName), data,
                                         IndexFileOfTable(book),
                                         SideFileOfTable(book, data, saved.syncedBlock));
    }
    return {platform::ioerror::AccessDenied, platform::FileStep::Create};
}

std::vector<std::string> RecoveryPairReport(const platform::DosFiles& files,
                                            const SettingsRecord& settings,
                                            const std::vector<std::string>& folders) {
    // Also keeps front() below from being called on an empty list.
    if (folders.empty()) return {};
    const std::string& name = settings.DatabaseName;
    std::vector<std::string> lines = {
        "Kept from a session that a signal ended, with its unsaved "
        "changes:"};
    for (const std::string& folder : folders) {
        lines.push_back("  " + platform::CompleteDosName(files, folder + name + ".DTA") + " and " +
                        name + ".inx");
    }
    lines.push_back("See them with  velt " + Quoted("/P:" + folders.front()) +
                    "  and take them back by moving");
    lines.push_back("both files into " + settings.DatabasePath +
                    " over the database's own; delete the folder once done.");
    return lines;
}

}  // namespace velt
