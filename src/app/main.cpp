// Veltaro: a full-screen address book for an 80 x 25 text terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/linux_machine.h"
#include "platform/linux_printer.h"
#include "platform/program_exit.h"
#include "platform/terminal_charset.h"

namespace {

void PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string text = platform::Cp437ToLocaleText(line);
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> parameters(argv + 1, argv + argc);
    try {
        std::unique_ptr<platform::LinuxMachine> machine = platform::StartLinuxMachine();
        std::unique_ptr<platform::LinuxPrinter> printer;
        machine->machine().bindPrinter = [&] {
            printer = std::make_unique<platform::LinuxPrinter>();
            machine->machine().printer = printer.get();
        };
        try {
            velt::RunProgram(parameters);
        } catch (const platform::ProgramExit& end) {
            machine->Stop(end.keepScreen);
            PrintLines(end.lines);
            return end.code;
        }
    } catch (const platform::ProgramExit& end) {
        platform::StopLinuxMachine(end.keepScreen);
        PrintLines(end.lines);
        return end.code;
    } catch (const std::exception& e) {
        platform::StopLinuxMachine();
        std::fprintf(stderr, "velt: %s\n", e.what());
        return 1;
    }
    return 0;
}
