// The configuration: where the database lives, what it is called, the colour
// scheme and the first layout of the main screen; held in a session's Settings for the
// whole run and on disk in VELT.CFG in the start directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace velt {

constexpr std::uint8_t Mono = 1;
constexpr std::uint8_t Color = 2;

constexpr std::size_t MaxDatabasePath = 40;
constexpr std::size_t MaxDatabaseName = 8;

// The four values of VELT.CFG: start-up reads them and the command line over
// them, the configuration screen changes and saves them; velt-convert reads
// its own.
struct SettingsRecord {
    std::string DatabasePath = ".\\DB\\";  // ends in "\" once start-up has checked it
    std::string DatabaseName = "VELT";
    std::uint8_t Display = Mono;  // 1 selects the monochrome scheme, anything else colour
    std::uint8_t Format = 1;      // layout the main screen starts in, 1 to 4 (not checked)
};

// Store a text into the settings, cut to its limit.
void SetDatabasePath(SettingsRecord& settings, std::string_view path);
void SetDatabaseName(SettingsRecord& settings, std::string_view name);

// Gives the database path its closing "\" when it lacks one; a path as long as
// it may be loses its last character for it, so the pair is never written
// beside the folder under a joined name.
void EndDatabasePath(SettingsRecord& settings);

void SetDefaultSettings(SettingsRecord& settings);

// The defaults, then VELT.CFG over them when the start directory holds one
// (LoadSettings); false when it holds none, and nothing is written then.
bool LoadSettingsOverDefaults(const platform::DosFiles& files, SettingsRecord& settings);

// The names the database files are found under: the path ended by "\"
// (EndDatabasePath) and the name cut to its limit.
void FinishDatabaseNames(SettingsRecord& settings);

// Fills the settings from VELT.CFG; when the file cannot be opened, writes it from
// them instead. A number that cannot be read, a path or name holding a
// control character (NUL included), or a read failure once the file is open,
// ends the program with the run-time error report (106 for an invalid value).
void LoadSettings(const platform::DosFiles& files, SettingsRecord& settings);

// Writes the settings to VELT.CFG through a new file that is flushed and renamed
// onto it (a link is written through). A file that cannot be created, or a
// read-only one, is left alone without a word; a failure once the new file
// is open ends the program.
void SaveSettings(const platform::DosFiles& files, const SettingsRecord& settings);

// A byte below 32 or 127: never part of a path or name.
bool HoldsControlCharacter(std::string_view text);

// The four lines of VELT.CFG for the given settings, CR LF after each.
std::string SettingsFileContents(const SettingsRecord& settings);

// A file in the start directory: "C:\WORK" and "VELT.CFG" give
// "C:\WORK\VELT.CFG", the root "C:\" gives "C:\VELT.CFG".
std::string StartDirectoryFile(std::string_view startDirectory, std::string_view name);
// StartDirectory + "\VELT.CFG".
std::string ConfigFileName(const platform::DosFiles& files);

// The variable that names the start directory of a start in a directory
// without VELT.CFG: one book for the user, wherever velt is started.
constexpr const char* StartDirectoryVariable = "VELT_HOME";

// The Linux start directory of a start in the directory current, given the
// value of VELT_HOME (nullptr when unset): current itself when it holds a
// VELT.CFG (in any case of its name) or VELT_HOME is unset or empty, else the
// directory that VELT_HOME names (relative to current), absolute. problem
// says why there is none: VELT_HOME names no directory.
struct StartDirectoryChoice {
    std::string directory;
    std::string problem;
};
StartDirectoryChoice ChooseStartDirectory(const std::string& current, const char* home);

}  // namespace velt
