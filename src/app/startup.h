// Start-up, the main loop, the quit question and the ends of the program.
#pragma once

#include <string>
#include <vector>

namespace velt {

extern bool QuitRequested;
extern std::string StartDirectory;

// Applies the command line's parameters to the settings; returns the console
// lines of the parameters it refused.
std::vector<std::string> ApplyCommandLine(const std::vector<std::string>& parameters);

// Runs the program from its command line to its end; ends by throwing
// platform::ProgramExit with the exit code.
[[noreturn]] void RunProgram(const std::vector<std::string>& parameters);

void StartUp(const std::vector<std::string>& parameters);
void MainLoop();
void AskQuit();
[[noreturn]] void Shutdown();

}  // namespace velt
