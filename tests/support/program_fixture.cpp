/*
 * Runs the program in-process and turns the exceptions that stop it into a ProgramOutcome. Run
 * begins with a new session, while Continue re-enters the main loop on the session already held.
 * The free functions at the end act on a session directly, with no start-up.
 */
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
    session_.emplace(machine.machine);
}

namespace {
// Running out of keys, like a plain return of the body, leaves ended false and exitCode -1; other
// exceptions pass through to the test.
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
    session_.reset();
    session_.emplace(machine.machine);
    return Catching([&] { velt::RunProgram(*session_, parameters); });
}

ProgramOutcome ProgramFixture::Continue() {
    return Catching([&] {
        velt::MainLoop(*session_);
        // Reached only if the main loop returns; exhausted keys throw past it.
        velt::Shutdown(session_->toolkit);
    });
}

void ResetToColourMenus(velt::Session& session) {
    ui::Toolkit& tk = session.toolkit;
    velt::ResetToolkit(tk);
    velt::ChooseColourScheme(session.palette, 2);
    velt::BuildMenus(tk, session.menus);
    velt::SetMenuColours(tk, false);
}

int ChoosePick(velt::Session& session, std::uint16_t code) {
    // Stays -1 when the despatcher sets no result.
    int result = -1;
    velt::DespatchPick(session, code, result);
    return result;
}

}  // namespace testing_support
