// A script of keys run through the whole program, headless, against a small
// database in a fresh start directory, with the program's state checked at
// every wait for a key and the table checked by a save and a load at the end.
// The fuzzer and the replay test of its corpus share this code, so that a
// script the fuzzer complains about fails the same way in the test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/types.h"

namespace testing_support {

// What one byte of a script stands for. Most bytes are the KeyCode of the
// same value (printable characters, control keys, the mouse at 128-133, the
// extended keys 128 + scan), so a script reads as the keys it presses. The
// KeyCodes that no key of the machine gives stand for keys that matter more,
// and 0 lets a second pass while the program waits.
struct ScriptStep {
    bool tick = false;  // a second passes with no key
    ui::KeyCode key = 0;
};
ScriptStep StepForByte(std::uint8_t byte);

struct KeyScriptResult {
    std::vector<std::string> problems;  // empty: the run was clean
    bool ended = false;                 // the program ended by itself
    int exitCode = 0;
    std::vector<std::string> exitLines;
    bool tableChecked = false;  // the table was saved, loaded back and compared
    int mainScreenWaits = 0;
    std::size_t scriptBytesUsed = 0;
    std::size_t drainKeys = 0;  // keys given after the script to get back to the main screen
    std::string finalScreen;    // the grid as the script left it, when its keys ran out
};

// Runs the script in a start directory made under workArea (which must
// exist), removed again before this returns.
KeyScriptResult RunKeyScript(std::span<const std::uint8_t> script,
                             const std::filesystem::path& workArea);

}  // namespace testing_support
