// The help compiler, run as the build runs it: a separate program reading a
// source file and writing VELT.HLP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/help_file.h"
#include "support/headless_program.h"

using testing_support::TempDir;

namespace {

// A status of -1 means that no normal exit was seen, so it cannot be taken for one of the codes
// the tests expect: 0, 1 or 2.
struct ToolRun {
    int status = -1;
    std::string errors;
};

// Single quotes make the shell take blanks and dollar signs as they stand. A single quote inside s
// would end the quoting early, so s must hold none.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Joins the tool's path and the arguments into one shell command, with standard error sent to
// stderr.txt in dir, and reads that file back once the command has ended. A later run in the same
// dir overwrites the file, which is why the text is copied into the result.
ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::string command = Quoted(VELT_BINARY_DIR "/velt_helpc");
    for (const std::string& a : arguments) command += " " + Quoted(a);
    std::string errors = (dir / "stderr.txt").string();
    command += " 2>" + Quoted(errors);
    int rc = std::system(command.c_str());
    ToolRun run;
    // std::system returns a wait status, not an exit code, so it must be taken apart before it can
    // be compared with 0, 1 or 2.
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.errors = dir.Read("stderr.txt");
    return run;
}

// Pages 1 to 37 with one line each, leaving out one page number if asked.
std::string PagesExcept(int missing = 0) {
    std::string s;
    for (int k = 1; k <= 37; ++k) {
        if (k == missing) continue;
        s += "@page " + std::to_string(k) + " Title of " + std::to_string(k) + "\n";
        s += "Page " + std::to_string(k) + "\n\n";
    }
    return s;
}

// Counts newlines, so a last line without one would be missed; what PagesExcept returns ends in
// one.
int LineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// googletest builds a new fixture for each test, so no test sees the source or the output of
// another.
class HelpCompilerTest : public ::testing::Test {
  protected:
    std::string Source() const { return (dir / "pages.txt").string(); }
    std::string Output() const { return (dir / "VELT.HLP").string(); }
    // Replaces pages.txt but leaves VELT.HLP alone, so a test can put an old output in place first
    // and see what the tool does with it.
    ToolRun Compile(const std::string& source) {
        dir.Write("pages.txt", source);
        return RunTool(dir, {Source(), Output()});
    }
    TempDir dir;
};

TEST_F(HelpCompilerTest, BuildsTheFileInPageOrderFromUtf8) {
    // Page 1 sits on both limits: ten lines once the trailing empty ones are gone, and lines of 70
    // characters. The 70 é take 140 bytes in UTF-8, so a limit counted in bytes would refuse them.
    std::string page1 =
        "@page 1 First\r\n"
        "\r\n"  // a leading empty line is part of the page
        "Ten lines at most   \r\n" +
        std::string(70, 'w') + "\r\n" +
        [] {
            std::string e;
            for (int i = 0; i < 70; ++i) e += "\xC3\xA9";  // é, one character each
            return e;
        }() +
        "\r\n"
        "\xE2\x86\x91 \xE2\x86\x93 \xE2\x88\x9A \xE2\x95\x94\r\n"  // ↑ ↓ √ ╔
        "5\r\n6\r\n7\r\n8\r\n"
        "10\r\n"
        "\r\n\r\n";  // trailing empty lines are dropped
    // Page 37 comes first in the source and last in the file.
    std::string rest = PagesExcept(1);
    // In rest, page 37 is the last page, so the text from its directive to the end is that page
    // alone. It goes in front, page 1 follows, and pages 2 to 36 close the source.
    std::string source = "# Comment before the pages\n\n" + rest.substr(rest.find("@page 37")) +
                         page1 + rest.substr(0, rest.find("@page 37"));

    ToolRun run = Compile(source);

    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::string file = dir.Read("VELT.HLP");
    // Pages have a fixed size and no index: page k starts at byte (k - 1) * HelpPageBytes, which
    // the loop below relies on.
    ASSERT_EQ(file.size(), 37 * velt::HelpPageBytes);
    velt::HelpPage first = velt::DecodeHelpPage(file.substr(0, velt::HelpPageBytes));
    velt::HelpPage expected = {"",
                               "Ten lines at most",
                               std::string(70, 'w'),
                               std::string(70, '\x82'),
                               "\x18 \x19 \xFB \xC9",
                               "5",
                               "6",
                               "7",
                               "8",
                               "10"};
    EXPECT_EQ(first, expected);
    for (int k = 2; k <= 37; ++k) {
        velt::HelpPage page = velt::DecodeHelpPage(file.substr(
            static_cast<std::size_t>(k - 1) * velt::HelpPageBytes, velt::HelpPageBytes));
        EXPECT_EQ(page[0], "Page " + std::to_string(k));
        EXPECT_EQ(page[1], "");
    }
    // Compares the stored bytes as well, since two different encodings could decode to the same
    // text.
    EXPECT_EQ(file.substr(0, velt::HelpPageBytes), velt::EncodeHelpPage(expected));
}

// Each source has one fault put into an otherwise full set of pages: PagesExcept(n) supplies the
// others when the faulty page is n itself, so that no missing page adds to the complaint.
TEST_F(HelpCompilerTest, RefusesFaultsNamingThePageAndTheLine) {
    const std::string all = PagesExcept();
    // 111 lines of pages make this 112, where a directive appended to all stands.
    const int after = LineCount(all) + 1;  // the first line after all pages
    struct Case {
        std::string name;
        std::string source;
        std::string message;
    };
    // Columns are counted in characters but bad UTF-8 in bytes. Seventy hyphens and a √ are 73
    // bytes and 71 characters, so the message says 71. In "ab\xE2\x88" the sequence is cut short
    // by the line's end, and the byte named is its first, the third of the line.
    const std::vector<Case> cases = {
        {"long line", "@page 5 Five\nfine\n" + std::string(71, 'a') + "\n" + PagesExcept(5),
         "pages.txt:3: page 5: line of 71 characters, over 70"},
        {"long line in code page 437",
         "@page 5 Five\n" + std::string(70, '-') + "\xE2\x88\x9A\n" + PagesExcept(5),
         "pages.txt:2: page 5: line of 71 characters, over 70"},
        {"eleven lines", "@page 6 Six\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n" + PagesExcept(6),
         "pages.txt:12: page 6: more than 10 lines (11); this is line 11"},
        {"missing page", PagesExcept(12), "pages.txt: page 12 is missing"},
        {"duplicate page", all + "@page 3 Again\nagain\n",
         "pages.txt:" + std::to_string(after) + ": page 3: page 3 again; it was begun at line 7"},
        {"page 0", "@page 0 Nought\nx\n" + all,
         "pages.txt:1: page number \"0\" is not one of 1 to 37"},
        {"page 38", all + "@page 38 Too far\nx\n",
         "pages.txt:" + std::to_string(after) + ": page number \"38\" is not one of 1 to 37"},
        {"no page number", "@page\nx\n" + all,
         "pages.txt:1: page number \"\" is not one of 1 to 37"},
        {"empty page", "@page 9 Nine\n\n\n" + PagesExcept(9),
         "pages.txt:1: page 9: the page has no text"},
        {"unknown directive", "@pgae 9\n" + all, "pages.txt:1: unknown line \"@pgae\""},
        {"text before the pages", "Hello\n" + all,
         "pages.txt:1: text before the first \"@page\" line"},
        {"not in code page 437",
         "@page 2 Two\nprice \xE2\x82\xAC"
         "5\n" +
             PagesExcept(2),
         "pages.txt:2: page 2: character U+20AC is not in code page 437"},
        {"tab", "@page 2 Two\na\tb\n" + PagesExcept(2),
         "pages.txt:2: page 2: control character U+0009 (a tab); use blanks"},
        {"bad UTF-8", "@page 2 Two\nab\xFF\n" + PagesExcept(2),
         "pages.txt:2: page 2: not valid UTF-8 at byte 3"},
        {"cut UTF-8", "@page 2 Two\nab\xE2\x88\n" + PagesExcept(2),
         "pages.txt:2: page 2: not valid UTF-8 at byte 3"},
    };
    for (const Case& c : cases) {
        // A help file of an earlier build must not survive a refused one.
        dir.Write("VELT.HLP", "old");
        ToolRun run = Compile(c.source);
        EXPECT_EQ(run.status, 1) << c.name;
        // The tool names the source by the path it was given, hence the directory in front. A
        // search, not a comparison, lets other messages stand beside the expected one.
        EXPECT_NE(run.errors.find(dir.Path().string() + "/" + c.message), std::string::npos)
            << c.name << ":\n"
            << run.errors;
        EXPECT_FALSE(std::filesystem::exists(Output())) << c.name;
    }
}

// A fault inside page 4 must not stop the reading: the missing page 20 can only be known after the
// whole source has been seen.
TEST_F(HelpCompilerTest, ReportsEveryFaultOfTheSource) {
    std::string source = "@page 4 Four\n" + std::string(75, 'x') + "\n" + PagesExcept(4);
    // Cuts from the directive of page 20 up to that of page 21, so the neighbouring pages stay
    // whole.
    source.erase(source.find("@page 20"), source.find("@page 21") - source.find("@page 20"));
    ToolRun run = Compile(source);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("page 4: line of 75 characters"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("page 20 is missing"), std::string::npos) << run.errors;
}

// Status 1 stands for a source that cannot be compiled, 2 for a wrong call; a build script can
// tell them apart.
TEST_F(HelpCompilerTest, RefusesAMissingSourceAndWrongArguments) {
    ToolRun missing = RunTool(dir, {(dir / "nothing.txt").string(), Output()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("cannot read"), std::string::npos) << missing.errors;

    // pages.txt was never written here, so the status of 2 also shows that the arguments are
    // judged before the source is opened.
    ToolRun usage = RunTool(dir, {Source()});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.errors.find("usage: velt_helpc SOURCE OUTPUT"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Output()));
}

// The help pages of the program itself.
TEST(HelpPagesSource, CompilesIntoAHelpFileWithEveryPage) {
    TempDir dir;
    std::string output = (dir / "VELT.HLP").string();
    ToolRun run = RunTool(dir, {VELT_SOURCE_DIR "/help/pages.txt", output});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::string file = dir.Read("VELT.HLP");
    // HelpPageCount instead of a literal 37 ties the tool's output to the page count that the
    // program's own model uses.
    ASSERT_EQ(file.size(), velt::HelpPageCount * velt::HelpPageBytes);
}

}  // namespace
