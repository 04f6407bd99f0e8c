// Veltaro: a full-screen address book for an 80 x 25 text terminal.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "model/settings.h"
#include "platform/end_signal.h"
#include "platform/file_read_write.h"
#include "platform/linux_machine.h"
#include "platform/linux_printer.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"
#include "platform/visible_text.h"
#include "values/cp437.h"

namespace {

// The console lines of an end, in code page 437, on standard error in the
// locale's charset; a byte that still is no character there is written out
// visibly.
void PrintEndLines(const std::vector<std::string>& lines) {
    const platform::OutputCharset charset = platform::LocaleOutputCharset();
    for (const std::string& line : lines) {
        std::fprintf(stderr, "%s\n", platform::ConsoleLineText(line, charset).c_str());
    }
}

// The build passes these in: the version of the project, the folder of the
// installed help file and the same folder as seen from the installed program.
#if !defined(VELT_VERSION) || !defined(VELT_DATA_DIR) || !defined(VELT_DATA_FROM_BIN)
#error "the build defines VELT_VERSION, VELT_DATA_DIR and VELT_DATA_FROM_BIN"
#endif

void PrintVersion() {
    std::fputs("velt (Veltaro) " VELT_VERSION "\n", stdout);
}

void PrintUsage() {
    std::fputs(
        "Usage: velt [/P:PATH] [/N:NAME] [/M | /C]\n"
        "       velt --help | --version\n"
        "\n"
        "Veltaro " VELT_VERSION
        ", a full-screen address book for an 80 x 25 text terminal.\n"
        "It works in the directory it is started in (its start directory).\n"
        "\n"
        "  /P:PATH        the database directory, at most 40 characters (default .\\DB\\)\n"
        "  /N:NAME        the database name, at most 8 characters (default VELT)\n"
        "  /M             the monochrome colour scheme\n"
        "  /C             the colour scheme\n"
        "  -h, --help     show this text and end\n"
        "  -V, --version  show the version and end\n"
        "The character after P or N is a separator, whatever it is; every parameter is\n"
        "upper-cased. Any other parameter is reported as invalid and the start goes on.\n"
        "\n"
        "Files:\n"
        "  VELT.CFG         in the start directory: database path, database name,\n"
        "                   display (1 monochrome, 2 colour), first layout (1-4);\n"
        "                   made with the defaults on the first start\n"
        "  NAME.DTA, NAME.inx  the database, in the database directory (DB/ at first,\n"
        "                   made on the first start)\n"
        "  VELT.HLP         the help pages of F1: in the start directory, else\n"
        "                   " VELT_DATA_DIR
        "/VELT.HLP\n"
        "\n"
        "Environment:\n"
        "  VELT_HOME        the start directory to use when the current directory has\n"
        "                   no VELT.CFG: one book, wherever velt is started\n"
        "\n"
        "velt-convert(1) brings addresses in from vCard, CSV and abook files and\n"
        "writes them out as those or as iCalendar reminders.\n"
        "The keys, the exit codes and more: velt(1).\n",
        stdout);
}

// Before anything else, terminal or not: the answers to --help and --version.
bool AnswerInformationRequest(const std::vector<std::string>& parameters) {
    for (std::string_view p : parameters) {
        if (p == "--help" || p == "-h") {
            PrintUsage();
            return true;
        }
        if (p == "--version" || p == "-V") {
            PrintVersion();
            return true;
        }
    }
    return false;
}

// The folder that relative leads to from folder (absolute, without "." or
// ".." names), written the same way: each ".." takes a name off the end.
std::string FollowRelative(std::string folder, std::string_view relative) {
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            const std::size_t last = folder.rfind('/');
            folder.erase(last == 0 || last == std::string::npos ? 1 : last);
        } else {
            if (folder.back() != '/') folder += '/';
            folder += name;
        }
    }
    return folder;
}

// Where the installed help file may lie: beside the program (a build tree),
// the data folder as seen from the program (an installation moved to another
// prefix or unpacked below DESTDIR), and the data folder it was built for.
// The program's own path comes from the system already whole (no links, no
// "." or ".."), so plain string work on it is enough; std::filesystem's first
// calls would cost a tenth of a millisecond of every start.
std::vector<std::string> InstalledFileDirectories() {
    std::vector<std::string> folders;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    if (n > 0 && n < static_cast<ssize_t>(sizeof self) && self[0] == '/') {
        std::string folder(self, static_cast<std::size_t>(n));
        folder.erase(std::max<std::size_t>(folder.rfind('/'), 1));
        folders.push_back(folder);
        folders.push_back(FollowRelative(folder, VELT_DATA_FROM_BIN));
    }
    folders.push_back(VELT_DATA_DIR);
    return folders;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> parameters(argv + 1, argv + argc);
    if (AnswerInformationRequest(parameters)) {
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::setlocale(LC_CTYPE, "");
    velt::StartDirectoryChoice start = velt::ChooseStartDirectory(
        platform::CurrentDirectory(), std::getenv(velt::StartDirectoryVariable));
    if (!start.problem.empty()) {
        std::fprintf(stderr, "Veltaro cannot start: %s.\n",
                     platform::VisibleText(start.problem, platform::LocaleOutputCharset()).c_str());
        return 1;
    }
    try {
        std::unique_ptr<platform::LinuxMachine> machine =
            platform::StartLinuxMachine(std::move(start.directory));
        machine->machine().installedFileDirectories = InstalledFileDirectories();
        std::unique_ptr<platform::LinuxPrinter> printer;
        machine->machine().bindPrinter = [&] {
            printer = std::make_unique<platform::LinuxPrinter>();
            machine->machine().printer = printer.get();
        };
        try {
            velt::Session session(machine->machine());
            velt::RunProgram(session, parameters);
        } catch (const platform::ProgramExit& end) {
            machine->Stop(end.keepScreen);
            PrintEndLines(end.lines);
            platform::EndBySignal(end.signal);
            return end.code;
        }
    } catch (const platform::ProgramExit& end) {
        platform::StopLinuxMachine(end.keepScreen);
        PrintEndLines(end.lines);
        platform::EndBySignal(end.signal);
        return end.code;
    } catch (const std::exception& e) {
        platform::StopLinuxMachine();
        std::fprintf(stderr, "velt: %s\n",
                     platform::VisibleText(e.what(), platform::LocaleOutputCharset()).c_str());
        return 1;
    }
    return 0;
}
