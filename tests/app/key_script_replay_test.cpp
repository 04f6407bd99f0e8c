// The key-script fuzzer's corpus, replayed through the fuzzer's own checks:
// every script must run clean, so a script that once found a fault keeps it
// found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/headless_program.h"
#include "support/key_script_check.h"
#include "ui/keyboard.h"

namespace {

namespace fs = std::filesystem;

const fs::path CorpusDir = fs::path(VELT_SOURCE_DIR) / "fuzz" / "corpus" / "key_script_fuzz";

// A corpus directory that cannot be opened gives an empty list and no exception, because the
// iterator is handed an error code. The paths are sorted since directory order is unspecified, so
// the tests run in the same order everywhere.
std::vector<fs::path> Scripts() {
    std::vector<fs::path> scripts;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(CorpusDir, ec)) {
        if (e.is_regular_file()) scripts.push_back(e.path());
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

// Without scripts the replay suite has no instances and would pass by running nothing; this test
// turns that into a failure.
TEST(KeyScriptCorpus, HasScripts) {
    EXPECT_FALSE(Scripts().empty()) << "no scripts in " << CorpusDir;
}

// A byte that stood for a key ReadKey never returns would be a byte wasted.
TEST(KeyScriptBytes, EveryByteIsAKeyTheProgramReadsOrATick) {
    EXPECT_TRUE(testing_support::StepForByte(0).tick);
    // Byte 0 is the tick, so the keys start at 1; b is an int because a byte-sized counter could
    // never reach 256.
    for (int b = 1; b < 256; ++b) {
        const testing_support::ScriptStep step =
            testing_support::StepForByte(static_cast<std::uint8_t>(b));
        ASSERT_FALSE(step.tick) << b;
        EXPECT_EQ(ui::MapInput(testing_support::EventFor(step.key)), step.key) << b;
        if (b >= 32 && b < 127) {
            EXPECT_EQ(step.key, b);
        }
    }
}

class KeyScriptReplay : public ::testing::TestWithParam<fs::path> {};

TEST_P(KeyScriptReplay, RunsClean) {
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const testing_support::KeyScriptResult r = testing_support::RunKeyScript(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        fs::temp_directory_path());
    for (const std::string& problem : r.problems) ADD_FAILURE() << problem;
    EXPECT_GE(r.mainScreenWaits, 1);
}

// Test names may hold only letters, digits and underscores, so a script called a-b.txt runs as
// a_b_txt. Two scripts whose names differ only in replaced characters would get the same test
// name, which GoogleTest refuses.
INSTANTIATE_TEST_SUITE_P(Corpus, KeyScriptReplay, ::testing::ValuesIn(Scripts()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.filename().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
