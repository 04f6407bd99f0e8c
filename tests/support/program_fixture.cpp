#include "support/program_fixture.h"

#include <filesystem>

#include "app/menu_tree.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "model/colours.h"
#include "platform/program_exit.h"
#include "screens/menus.h"

namespace testing_support {

ProgramFixture::ProgramFixture() {
    std::filesystem::create_directory(dir / "DB");
}

namespace {
template <typename Body>
ProgramOutcome Catching(Body body) {
    ProgramOutcome outcome;
    try {
        body();
    } catch (const platform::ProgramExit& e) {
        outcome.ended = true;
        outcome.exitCode = e.code;
        outcome.lines = e.lines;
        outcome.keptScreen = e.keepScreen;
    } catch (const platform::ScriptExhausted&) {
    }
    return outcome;
}
}  // namespace

ProgramOutcome ProgramFixture::Run(const std::vector<std::string>& parameters) {
    return Catching([&] { velt::RunProgram(parameters); });
}

ProgramOutcome ProgramFixture::Continue() {
    return Catching([] {
        velt::MainLoop();
        velt::Shutdown();
    });
}

void ResetToColourMenus() {
    velt::ResetToolkit();
    velt::ResetProgramState();
    velt::ChooseColourScheme(2);
    velt::BuildMenus();
    velt::SetMenuColours(false);
}

int ChoosePick(std::uint16_t code) {
    int result = -1;
    velt::DespatchPick(code, result);
    return result;
}

}  // namespace testing_support
