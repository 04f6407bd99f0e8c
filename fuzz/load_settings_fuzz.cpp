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

#include "config/settings.h"
#include "platform/headless.h"
#include "platform/program_exit.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "velt-fuzz-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        machine = std::make_unique<platform::HeadlessMachine>(dir);
        machine->Install();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    std::unique_ptr<platform::HeadlessMachine> machine;
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    {
        std::ofstream out(fs::path(scratch.dir) / "VELT.CFG", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    velt::SetDefaultSettings();
    try {
        velt::LoadSettings();
    } catch (const platform::ProgramExit& e) {
        Check(e.code == 106, "unexpected exit");
        return 0;
    }
    Check(velt::Settings.DatabasePath.size() <= velt::MaxDatabasePath, "path too long");
    Check(velt::Settings.DatabaseName.size() <= velt::MaxDatabaseName, "name too long");

    const velt::SettingsRecord loaded = velt::Settings;
    velt::SaveSettings();
    velt::SetDefaultSettings();
    velt::LoadSettings();
    Check(velt::Settings.DatabasePath == loaded.DatabasePath, "path changed on the way back");
    Check(velt::Settings.DatabaseName == loaded.DatabaseName, "name changed on the way back");
    Check(velt::Settings.Display == loaded.Display && velt::Settings.Format == loaded.Format,
          "numbers changed on the way back");
    return 0;
}
