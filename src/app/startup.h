// Start-up, the main loop, the quit question and the ends of the program.
#pragma once

#include <string>
#include <vector>

#include "screens/session.h"

namespace velt {

// Applies the command line's parameters to the settings; returns the console
// lines of the parameters it refused.
std::vector<std::string> ApplyCommandLine(SettingsRecord& settings,
                                          const std::vector<std::string>& parameters);

// Runs the program on a fresh session from its command line to its end;
// ends by throwing platform::ProgramExit with the exit code.
[[noreturn]] void RunProgram(Session& session, const std::vector<std::string>& parameters);

void StartUp(Session& session, const std::vector<std::string>& parameters);
void MainLoop(Session& session);
void AskQuit(Session& session);
[[noreturn]] void Shutdown(ui::Toolkit& tk);

}  // namespace velt
