#include "app/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/main_loop.h"
#include "app/program_state.h"
#include "commands/help_window.h"
#include "model/colours.h"
#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "model/recovery_pair.h"
#include "model/settings.h"
#include "platform/io_errors.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screens/backup_question.h"
#include "screens/main_screen.h"
#include "screens/menus.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

std::vector<std::string> ApplyCommandLine(SettingsRecord& settings,
                                          const std::vector<std::string>& parameters) {
    std::vector<std::string> refused;
    for (const std::string& raw : parameters) {
        std::string p = ui::AsciiUpperCase(raw);
        // The third character separates the letter from its value, whatever it is.
        std::string value = p.size() > 3 ? p.substr(3) : std::string();
        if (HoldsControlCharacter(p)) {
            // Refused, and shown without the control characters themselves.
            for (char& c : p) {
                if (HoldsControlCharacter(std::string_view(&c, 1))) c = '?';
            }
        } else if (p.size() >= 2 && p[0] == '/') {
            switch (p[1]) {
                case 'P':
                    SetDatabasePath(settings, value);
                    continue;
                case 'N':
                    SetDatabaseName(settings, value);
                    continue;
                case 'M':
                    settings.Display = Mono;
                    continue;
                case 'C':
                    settings.Display = Color;
                    continue;
                default:
                    break;
            }
        }
        refused.push_back("Invalid Command Line Paramater : " + p);
    }
    return refused;
}

namespace {

// The database directory must take a file: answers 0 when it does, else the
// errno of the failure. TEMP.TMP is the name tried; one that is there already
// belongs to somebody, so it is left alone and a name of our own is tried
// instead.
int DatabaseDirectoryWriteError(const SettingsRecord& settings, const platform::Machine& m) {
    std::string probe = settings.DatabasePath + "TEMP.TMP";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string host = m.files->HostPath(probe);
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(host.c_str());
            return 0;
        }
        if (errno != EEXIST) return errno;
        probe = settings.DatabasePath + "VELT" + std::to_string(attempt) + ".TMP";
    }
    return EEXIST;
}

// A first start in a new directory makes the default database folder, one
// level below the start directory, so that the program just starts.
void MakeFirstDatabaseFolder(const SettingsRecord& settings, const platform::Machine& m,
                             bool firstStart) {
    if (!firstStart || settings.DatabasePath != SettingsRecord{}.DatabasePath) return;
    if (m.files->Exists(settings.DatabasePath)) return;
    ::mkdir(m.files->HostPath(settings.DatabasePath).c_str(), 0755);
}

// What the end says when the database directory takes no file: a folder
// that is not there, or the cause why the one there takes none.
std::vector<std::string> DirectoryFailureLines(const platform::DosFiles& files,
                                               const SettingsRecord& settings, int error) {
    const std::string tried =
        "Database path tried : " + platform::CompleteDosName(files, settings.DatabasePath);
    if (error == ENOENT || error == ENOTDIR) {
        return {"", "Database files not found.",
                "Please check on database path, and database name.", tried};
    }
    const int code = platform::IoErrorFromErrno(error, platform::FileStep::Create);
    if (code == platform::ioerror::AccessDenied) {
        return {"", "Database directory access denied: no file can be made in it.",
                "Please check the permissions of the database path.", tried};
    }
    return {"", "Database directory cannot be written: " + platform::IoErrorText(code) + ".",
            tried};
}

// The end when the database directory takes no file. It names the directory
// tried, and a configuration file that this start made is taken away again:
// a failed start leaves nothing behind.
[[noreturn]] void DatabaseDirectoryUnwritable(ui::Toolkit& tk, const SettingsRecord& settings,
                                              const platform::Machine& m, bool firstStart,
                                              int error) {
    if (firstStart) ::unlink(m.files->HostPath(ConfigFileName(*m.files)).c_str());
    ui::RestoreScreen(tk, 1);
    throw platform::ProgramExit{2, DirectoryFailureLines(*m.files, settings, error)};
}

// The end of a start whose database is in use or cannot be locked says why
// on the console, below the screen the program found.
bool LockDatabaseOrRestoreAndEnd(ui::Toolkit& tk, const platform::DosFiles& files,
                                 const SettingsRecord& settings, DatabaseState& db,
                                 DatabaseLook& look) {
    try {
        return LockDatabaseOrEnd(files, settings, db, look);
    } catch (const platform::ProgramExit&) {
        ui::RestoreScreen(tk, 1);
        throw;
    }
}

// A console line of the start: on the console, and on the terminal's own
// screen, where the main screen does not paint it over.
void WriteStartLine(ui::Toolkit& tk, std::string_view line) {
    ui::ConsoleWriteLine(tk, line);
    platform::WriteConsoleLine(tk.machine, line);
}

void WriteStartLines(ui::Toolkit& tk, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) WriteStartLine(tk, line);
}

void StartEmptyDatabase(ui::Toolkit& tk, const platform::DosFiles& files,
                        const SettingsRecord& settings, const AddressBook& book,
                        DatabaseState& db) {
    WriteStartLine(tk, "--- Database Not Found  ---");
    WriteStartLine(tk, "-- Creating new database --");
    // What is there now (one file of the pair, or none) is what the user was
    // told about; only a change from here on is somebody else's.
    RememberPairOnDisk(files, settings, book, db);
}

}  // namespace

void StartUp(Session& session, const std::vector<std::string>& parameters) {
    ui::Toolkit& tk = session.toolkit;
    SettingsRecord& settings = session.Settings;
    platform::Machine& m = session.machine;
    AddressBook& book = session.book;
    // Every question of the start about a folder's names takes one listing
    // of it.
    platform::FolderListings listings(*m.files);

    // The toolkit's own defaults, then the console as it was found.
    ResetToolkit(tk);
    ui::SaveScreen(tk, 1);

    session.StartDirectory = m.files->StartDirectory();
    int mode = ui::VideoMode(tk);
    session.palette.ColourDisplay =
        !(mode == 0 || mode == 2 || mode == 5 || mode == 6 || mode == 7);

    const bool firstStart = !LoadSettingsOverDefaults(*m.files, settings);
    if (firstStart) SaveSettings(*m.files, settings);

    WriteStartLines(tk, ApplyCommandLine(settings, parameters));
    FinishDatabaseNames(settings);

    MakeFirstDatabaseFolder(settings, m, firstStart);
    // One look at the database serves the lock, the recovery and the load;
    // each looks again only where something can have changed since.
    DatabaseLook look = LookAtDatabase(*m.files, settings);
    // Where nothing of the database is there yet, nothing is locked, made or
    // recovered: the first backup takes the lock before it makes the pair.
    const bool found = LockDatabaseOrRestoreAndEnd(tk, *m.files, settings, session.database, look);
    if (int error = DatabaseDirectoryWriteError(settings, m))
        DatabaseDirectoryUnwritable(tk, settings, m, firstStart, error);

    ChooseColourScheme(session.palette, settings.Display);
    SetToolkitColours(tk, MonochromeScheme(settings.Display));

    OpenHelpFile(session.help, m);

    // A save cut short between its two renames is finished first, or the pair
    // would look incomplete and the database would start empty. A marker that
    // names anything else is reported and left for the user.
    if (found) WriteStartLines(tk, RecoverDatabaseFiles(*m.files, settings, look));
    if (look.file[0].entry && look.file[1].entry) {
        // What could not be loaded whole is told before the main screen.
        WriteStartLines(tk,
                        LoadRecoveredDatabase(*m.files, settings, book, session.database, look));
    } else {
        StartEmptyDatabase(tk, *m.files, settings, book, session.database);
    }

    WriteStartLines(tk,
                    RecoveryPairReport(*m.files, settings, RecoveryPairsFound(*m.files, settings)));

    SetLayout(session.view, settings.Format);
    BuildMenus(tk, session.menus);
    DrawMainScreen(tk, book, session.view, session.palette, *m.memory);
    BindPrinter(m);
}

void AskQuit(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    const SettingsRecord& settings = session.Settings;
    for (;;) {
        ui::KeyCode key =
            ui::AskKey(tk, 28, 11, session.palette.WindowColour.fg, session.palette.WindowColour.bg,
                       7, " Quit Program Now? [Y/N] ");
        if (key == 'y' || key == 'Y') {
            // A backup that was asked for and did not happen keeps the session.
            session.QuitRequested = AskBackup(tk, *session.machine.files, settings, session.book,
                                              session.database, session.palette);
            return;
        }
        if (key == 'n' || key == 'N') return;
    }
}

void Shutdown(ui::Toolkit& tk) {
    ui::RestoreScreen(tk, 1);
    throw platform::ProgramExit{0, {}};
}

namespace {

// A signal ends the session: what it changed and did not save goes to a
// recovery pair first, and the end says where.
void KeepUnsavedChanges(Session& session, std::vector<std::string>& lines) {
    const platform::DosFiles& files = *session.machine.files;
    const SettingsRecord& settings = session.Settings;
    AddressBook& book = session.book;
    if (!UnsavedChanges(book, session.database)) return;
    std::string folder;
    const platform::IoResult r = WriteRecoveryPair(files, settings, book, folder);
    if (r.Failed()) {
        lines.push_back("The unsaved changes could not be kept: " +
                        platform::IoErrorReport(files, r, folder + settings.DatabaseName + ".DTA"));
        return;
    }
    for (const std::string& line : RecoveryPairReport(files, settings, {folder}))
        lines.push_back(line);
}

}  // namespace

void RunProgram(Session& session, const std::vector<std::string>& parameters) {
    ui::Toolkit& tk = session.toolkit;
    try {
        StartUp(session, parameters);
        MainLoop(session);
    } catch (platform::ProgramExit& end) {
        if (end.signal != 0) KeepUnsavedChanges(session, end.lines);
        throw;
    }
    Shutdown(tk);
}

}  // namespace velt
