// The whole program, headless: started in a temporary start directory that
// has a DB folder, driven by a script of keys, and stopped either by its own
// end or when the script runs out (the screen then shows where it waits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screens/session.h"
#include "support/headless_program.h"

namespace testing_support {

struct ProgramOutcome {
    bool ended = false;              // the program ended by itself (ProgramExit)
    int exitCode = -1;               // when ended
    std::vector<std::string> lines;  // console lines of the end
    bool keptScreen = false;
};

class ProgramFixture : public HeadlessFixture {
  public:
    ProgramFixture();

    // Runs the program on a fresh session with these command-line
    // parameters until it ends or the queued keys run out.
    ProgramOutcome Run(const std::vector<std::string>& parameters = {});
    // Goes on with the keys queued since, when the keys ran out while the
    // main screen waited (not inside a command: that command is gone).
    ProgramOutcome Continue();

    // The session of the last run, as the program left it (a fresh one
    // before the first).
    velt::Session& session() { return *session_; }

    // The database pair written by a save, with the default settings.
    std::string DataFile() const { return dir.Read("DB/VELT.DTA"); }
    std::string IndexFile() const { return dir.Read("DB/VELT.inx"); }

  private:
    std::optional<velt::Session> session_;
};

// The toolkit and the program's state reset, colour scheme 2 chosen for the
// session and the menu tree built in its colours: for tests that drive the
// menus and the commands behind them without a start-up.
void ResetToColourMenus(velt::Session& session);

// The code handed to the despatcher as the menus hand it when its pick is
// chosen, on that session; returns the menu result.
int ChoosePick(velt::Session& session, std::uint16_t code);

}  // namespace testing_support
