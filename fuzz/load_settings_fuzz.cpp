// VELT.CFG of any content. A file that loads must keep its texts within
// their limits and read back the same once saved.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_scratch.h"
#include "model/settings.h"
#include "platform/headless.h"
#include "platform/program_exit.h"

namespace {

namespace fs = std::filesystem;
using fuzzing::Scratch;

void Check(bool ok, const char* what) {
    fuzzing::Check(ok, "settings", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one directory and one machine serve every input; Write truncates VELT.CFG, so
    // nothing the previous run saved there is left.
    static Scratch scratch(false);
    scratch.Write("VELT.CFG", data, size);
    velt::SettingsRecord settings;
    try {
        velt::LoadSettings(*scratch.machine->machine.files, settings);
    } catch (const platform::ProgramExit& e) {
        // Code 106 is the one exit accepted for a file that is refused; any other aborts the run.
        Check(e.code == 106, "unexpected exit");
        return 0;
    }
    Check(settings.DatabasePath.size() <= velt::MaxDatabasePath, "path too long");
    Check(settings.DatabaseName.size() <= velt::MaxDatabaseName, "name too long");

    const velt::SettingsRecord loaded = settings;
    velt::SaveSettings(*scratch.machine->machine.files, settings);
    // Back to defaults, so that a field the second load leaves unset can't pass by still holding
    // its old value.
    settings = velt::SettingsRecord{};
    // Outside the try on purpose: a ProgramExit here goes uncaught and ends the run as a crash,
    // since a file just saved must load.
    velt::LoadSettings(*scratch.machine->machine.files, settings);
    Check(settings.DatabasePath == loaded.DatabasePath, "path changed on the way back");
    Check(settings.DatabaseName == loaded.DatabaseName, "name changed on the way back");
    Check(settings.Display == loaded.Display && settings.Format == loaded.Format,
          "numbers changed on the way back");
    return 0;
}
