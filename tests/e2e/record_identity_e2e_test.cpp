// Each record's identity from start to finish: cards with UIDs imported by
// velt-convert, then velt itself in a real terminal adds, modifies, deletes,
// sorts and backs up; the side file it leaves and an export afterwards give
// every record the identity it came with, and the new one its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "model/database_files.h"
#include "model/record_fields.h"
#include "model/side_file.h"
#include "support/convert_fixture.h"

using namespace velt::e2e;

namespace {

std::string Trimmed(std::string text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// An identity as velt makes one: a version 4 UUID in lower case.
bool IsNewIdentity(const std::string& uid) {
    if (uid.size() != 36 || uid[14] != '4' ||
        std::string("89ab").find(uid[19]) == std::string::npos) {
        return false;
    }
    for (std::size_t i = 0; i < uid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (uid[i] == '-')) return false;
        if (!dash && std::string("0123456789abcdef").find(uid[i]) == std::string::npos)
            return false;
    }
    return true;
}

// Each record of the pair, by its name, with the identity and kept lines
// that the side file gives it: its entries matched to the data file's lines
// by their digests, as a load matches them.
std::map<std::string, std::string> SideEntriesByName(const TempDir& dir) {
    const std::string data = dir.Read("DB/VELT.DTA");
    std::map<std::uint64_t, std::string> names;
    const std::size_t stride = velt::DataLineWidth + 1;
    for (std::size_t at = 0; at + stride < data.size(); at += stride) {
        const std::string_view line = std::string_view(data).substr(at, velt::DataLineWidth);
        names[velt::DataLineDigest(line)] = Trimmed(std::string(velt::ReadDataLine(line).Name));
    }
    const std::string side = dir.Read("DB/VELT.VSD");
    const velt::SideFileContents read = velt::ReadSideFile(side, 1000);
    EXPECT_EQ(read.fault, "");
    std::map<std::string, std::string> out;
    for (const velt::SideFileEntry& e : read.entries) {
        const auto name = names.find(e.digest);
        out[name == names.end() ? "<no record>" : name->second] =
            std::string(e.uid) + "|" + std::string(e.block);
    }
    return out;
}

// Each card's FN with its UID, from velt-convert's vCard export.
std::map<std::string, std::string> ExportedUids(const TempDir& dir) {
    const auto run =
        testing_support::Convert({"export", "--db", dir.Path().string(), "-f", "vcard"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> out;
    std::string name;
    std::istringstream cards(run.out);
    for (std::string line; std::getline(cards, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("FN:", 0) == 0) name = line.substr(3);
        if (line.rfind("UID:", 0) == 0) out[name] = line.substr(4);
    }
    return out;
}

std::string Card(const std::string& uid, const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nEMAIL:" + uid +
           "@example.org\r\nEND:VCARD\r\n";
}

TEST(RecordIdentity, VeltsOwnKeysKeepEachImportedIdentityToTheExport) {
    TempDir dir;
    dir.Write("cards.vcf", Card("uid-ada", "Ada Byron") + Card("uid-ben", "Ben Cole") +
                               Card("uid-cy", "Cy Dean") + Card("uid-dot", "Dot Earl"));
    const auto import = testing_support::Convert(
        {"import", "--db", dir.Path().string(), (dir / "cards.vcf").string()});
    ASSERT_EQ(import.status, 0) << import.err;

    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(tmux.WaitFor("Records :   4")) << tmux.Capture();
    // Ada renamed, Ben deleted, a record added behind the current one.
    tmux.SendKeys({"F4"});
    ASSERT_TRUE(tmux.WaitFor(" Modify Record ")) << tmux.Capture();
    tmux.SendKeys({"M-d"});
    tmux.SendLiteral("Ada King");
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor("Ada King")) << tmux.Capture();
    tmux.SendKeys({"Down", "M-d"});
    ASSERT_TRUE(tmux.WaitFor("Records :   3")) << tmux.Capture();
    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor(" New Record ")) << tmux.Capture();
    tmux.SendLiteral("Zed New");
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor("Records :   4")) << tmux.Capture();
    // Sorted by name, descending.
    tmux.SendKeys({"M-o"});
    ASSERT_TRUE(tmux.WaitFor("═ Sort ═")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("═ Sort Field 1 ═")) << tmux.Capture();
    tmux.SendKeys({"d"});
    ASSERT_TRUE(WaitForText(tmux, 9, 19, "Decending   " + Check)) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Sort Field 1 ═")) << tmux.Capture();
    tmux.SendKeys({"End", "Enter"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Sort ═")) << tmux.Capture();
    ASSERT_TRUE(WaitForText(tmux, 4, 5, "Zed New ")) << tmux.Capture();
    ASSERT_TRUE(WaitForText(tmux, 7, 5, "Ada King ")) << tmux.Capture();
    BackUp(tmux);
    Quit(tmux, "n");

    std::map<std::string, std::string> sides = SideEntriesByName(dir);
    const std::string fresh = sides["Zed New"].substr(0, sides["Zed New"].find('|'));
    EXPECT_TRUE(IsNewIdentity(fresh)) << fresh;
    const std::map<std::string, std::string> expected = {
        {"Ada King", "uid-ada| EMAIL:uid-ada@example.org\n"},
        {"Cy Dean", "uid-cy| EMAIL:uid-cy@example.org\n"},
        {"Dot Earl", "uid-dot| EMAIL:uid-dot@example.org\n"},
        {"Zed New", fresh + "|"}};
    EXPECT_EQ(sides, expected);
    EXPECT_EQ(dir.Read("DB/VELT.VSD").find("uid-ben"), std::string::npos);

    const std::map<std::string, std::string> uids = {{"Ada King", "uid-ada"},
                                                     {"Cy Dean", "uid-cy"},
                                                     {"Dot Earl", "uid-dot"},
                                                     {"Zed New", fresh}};
    EXPECT_EQ(ExportedUids(dir), uids);
}

}  // namespace
