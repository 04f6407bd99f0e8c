#include "model/settings.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/dos_files.h"
#include "platform/file_read_write.h"
#include "platform/file_replace.h"
#include "platform/machine.h"
#include "values/text.h"

namespace velt {

namespace {

constexpr char CtrlZ = 26;
constexpr std::string_view ConfigName = "VELT.CFG";
// VELT.CFG holds four short lines, a few dozen bytes; a file larger than this
// is no configuration.
constexpr std::size_t ConfigFileLimit = 4096;

// VELT.CFG is read the way a DOS text file is: a line ends at CR (an LF right
// after it belongs to the line end), and Ctrl-Z or the physical end ends the
// file. A lone LF ends a line as well, as a file edited on Linux has it: the
// path and the name would otherwise take the following lines in, control
// characters and all.
class ConfigReader {
  public:
    explicit ConfigReader(std::string_view bytes) : text_(bytes.substr(0, bytes.find(CtrlZ))) {}

    // The line's characters up to its end, at most max of them kept; the rest
    // of the line and its end are skipped.
    std::string ReadText(std::size_t max) {
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string value(text_.substr(pos_, std::min(max, end - pos_)));
        pos_ = end;
        SkipLineEnd();
        return value;
    }

    // A number token: blanks and control bytes (line ends included) before it
    // are skipped, and it runs to the next byte of code 32 or below; only its
    // first 32 bytes count. At the end of the file it is empty.
    std::string ReadToken() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > 32) ++pos_;
        return std::string(text_.substr(start, std::min<std::size_t>(pos_ - start, 32)));
    }

    void SkipRestOfLine() {
        std::size_t end = text_.find_first_of("\r\n", pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end;
        SkipLineEnd();
    }

  private:
    void SkipLineEnd() {
        if (pos_ < text_.size() && text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == '\n') {
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string ConfigHostPath(const platform::DosFiles& files) {
    return files.HostPath(ConfigFileName(files));
}

// Only the low eight bits of the number are kept: 257 is 1, -1 is 255.
std::uint8_t ReadByteSetting(const platform::DosFiles& files, ConfigReader& reader) {
    std::string token = reader.ReadToken();
    std::int32_t value = 0;
    if (!token.empty() && !values::ParseInteger(token, value)) {
        platform::IoErrorExit(files, platform::ioerror::InvalidNumericFormat, "reading",
                              ConfigFileName(files));
    }
    reader.SkipRestOfLine();
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

// An invalid value of the file, as a number that cannot be read is.
void RefuseControlCharacter(const platform::DosFiles& files, std::string_view text,
                            std::string_view cause) {
    if (!HoldsControlCharacter(text)) return;
    platform::IoErrorExit(files,
                          platform::IoResult{platform::ioerror::InvalidNumericFormat,
                                             platform::FileStep::Read, 0, cause},
                          ConfigFileName(files));
}

// LoadSettings from the file at host; seen: the look that found it.
void LoadSettingsFrom(const platform::DosFiles& files, SettingsRecord& settings,
                      const std::string& host, const platform::FileLook* seen);

}  // namespace

void SetDatabasePath(SettingsRecord& settings, std::string_view path) {
    settings.DatabasePath = std::string(path.substr(0, MaxDatabasePath));
}

void EndDatabasePath(SettingsRecord& settings) {
    const std::string& path = settings.DatabasePath;
    if (!path.empty() && path.back() == '\\') return;
    SetDatabasePath(settings, path.substr(0, MaxDatabasePath - 1) + "\\");
}

void SetDatabaseName(SettingsRecord& settings, std::string_view name) {
    settings.DatabaseName = std::string(name.substr(0, MaxDatabaseName));
}

void SetDefaultSettings(SettingsRecord& settings) {
    settings = SettingsRecord{};
}

bool LoadSettingsOverDefaults(const platform::DosFiles& files, SettingsRecord& settings) {
    SetDefaultSettings(settings);
    // The look that finds the file serves its opening.
    platform::FileLook seen;
    const std::string host = files.HostPath(ConfigFileName(files), seen);
    if (!seen.entry) return false;
    LoadSettingsFrom(files, settings, host, &seen);
    return true;
}

void FinishDatabaseNames(SettingsRecord& settings) {
    EndDatabasePath(settings);
    SetDatabaseName(settings, settings.DatabaseName);
}

void LoadSettings(const platform::DosFiles& files, SettingsRecord& settings) {
    LoadSettingsFrom(files, settings, ConfigHostPath(files), nullptr);
}

namespace {

void LoadSettingsFrom(const platform::DosFiles& files, SettingsRecord& settings,
                      const std::string& host, const platform::FileLook* seen) {
    std::string bytes;
    platform::IoResult read = platform::ReadWholeFile(host, bytes, ConfigFileLimit, seen);
    if (read.Failed()) {
        // A file that cannot be opened, a directory of that name among them,
        // is made anew. A FIFO, a device or a socket in its place is refused:
        // it is no configuration and not ours to replace.
        const bool unopened = read.step == platform::FileStep::Open &&
                              (read.cause.empty() || read.cause == platform::iocause::Directory);
        if (unopened) {
            SaveSettings(files, settings);
            return;
        }
        platform::IoErrorExit(files, read, ConfigFileName(files));
    }
    ConfigReader reader(bytes);
    std::string path = reader.ReadText(MaxDatabasePath);
    std::string name = reader.ReadText(MaxDatabaseName);
    // A NUL or another control character is no part of a file name: taken
    // as it is, it would name another file than the one written.
    RefuseControlCharacter(files, path, "control character in the database path");
    RefuseControlCharacter(files, name, "control character in the database name");
    SetDatabasePath(settings, path);
    SetDatabaseName(settings, name);
    settings.Display = ReadByteSetting(files, reader);
    settings.Format = ReadByteSetting(files, reader);
}

}  // namespace

std::string SettingsFileContents(const SettingsRecord& settings) {
    std::string s;
    s += settings.DatabasePath;
    s += "\r\n";
    s += settings.DatabaseName;
    s += "\r\n";
    s += std::to_string(settings.Display);
    s += "\r\n";
    s += std::to_string(settings.Format);
    s += "\r\n";
    return s;
}

bool HoldsControlCharacter(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) return true;
    }
    return false;
}

void SaveSettings(const platform::DosFiles& files, const SettingsRecord& settings) {
    // Replaced like the database: a new file flushed and renamed onto the
    // old one, so that no moment leaves half a configuration on the disk.
    platform::IoResult written =
        platform::ReplaceFile(ConfigHostPath(files), SettingsFileContents(settings));
    if (!written.Failed() || written.step == platform::FileStep::Create) return;
    platform::IoErrorExit(files, written.code, platform::OperationName(written.step),
                          ConfigFileName(files));
}

std::string StartDirectoryFile(std::string_view startDirectory, std::string_view name) {
    std::string joined(startDirectory);
    if (joined.empty() || joined.back() != '\\') joined += '\\';
    joined += name;
    return joined;
}

std::string ConfigFileName(const platform::DosFiles& files) {
    return StartDirectoryFile(files.StartDirectory(), ConfigName);
}

StartDirectoryChoice ChooseStartDirectory(const std::string& current, const char* home) {
    if (home == nullptr || *home == '\0' || platform::DosFiles(current).Exists(ConfigName)) {
        return {current, {}};
    }
    const std::string named(home);
    std::string directory =
        platform::DirectoryPath(named.front() == '/' ? named : current + "/" + named);
    if (directory.empty()) {
        return {{}, std::string(StartDirectoryVariable) + " names no directory: " + named};
    }
    return {std::move(directory), {}};
}

}  // namespace velt
