// velt-convert query as the address book of a real mail program: neomutt,
// from Debian, runs in tmux with a muttrc of the test's own (an empty mbox,
// no network, no sendmail), asks its query command and lists what its own
// parser made of the answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/convert_fixture.h"

using namespace velt::e2e;

namespace {

const std::string Neomutt = "/usr/bin/neomutt";

// neomutt in a tmux session of its own, its home the test's folder; ended
// by its pid whatever way the test ends, before its tmux server goes.
class NeomuttRun {
  public:
    explicit NeomuttRun(const TempDir& home)
        : tmux_("exec " + Neomutt + " -n -F muttrc", home.Path().string(),
                {80, 25, "screen", {"HOME=" + home.Path().string()}}),
          pid_(std::stoi(tmux_.Format("#{pane_pid}"))) {}
    ~NeomuttRun() { kill(pid_, SIGKILL); }
    NeomuttRun(const NeomuttRun&) = delete;
    NeomuttRun& operator=(const NeomuttRun&) = delete;

    TmuxSession& Tmux() { return tmux_; }

    // Asks the query and then for help, which names the menu the query left
    // neomutt in: "Help for query" with results, "Help for index" without.
    std::string Ask(const std::string& text) {
        tmux_.SendKeys({"Q"});
        EXPECT_TRUE(tmux_.WaitFor("Query:")) << tmux_.Capture();
        tmux_.SendLiteral(text);
        tmux_.SendKeys({"Enter", "?"});
        EXPECT_TRUE(tmux_.WaitFor("Help for ")) << tmux_.Capture();
        const std::string help = tmux_.Capture();
        tmux_.SendKeys({"q"});
        EXPECT_TRUE(WaitUntilGone(tmux_, "Help for ")) << tmux_.Capture();
        const std::size_t at = help.find("Help for ");
        return at == std::string::npos ? help : help.substr(at, 14);
    }

    // Waits until the query menu lists the rows, as the muttrc's
    // query_format writes them; the rows it lists by then.
    std::vector<std::string> WaitForResults(const std::vector<std::string>& expected) {
        std::vector<std::string> rows;
        WaitForScreen(tmux_, [&](const std::string& screen) {
            rows.clear();
            for (int row = 1; row <= 25; ++row) {
                const std::string line = Row(screen, row);
                if (line.find('[') == 5) {
                    rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
                }
            }
            return rows == expected;
        });
        return rows;
    }

  private:
    TmuxSession tmux_;
    int pid_;
};

// Every kept address of each record found is listed with its card's own
// name, a name of letters code page 437 lacks included, and its telephone;
// a record without an e-mail address is not; a miss opens no query menu.
// neomutt quotes the text it puts for %s, blanks and all.
TEST(MailProgram, NeomuttListsWhatTheQueryFinds) {
    TempDir home;
    home.Write("cards.vcf",
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nFN:Zdeněk Dvořák\r\n"
               "EMAIL;TYPE=HOME:zd@example.org\r\nEMAIL;TYPE=WORK:zdenek@work.example.com\r\n"
               "TEL:555 1\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u2\r\nFN:Ann Lee\r\n"
               "EMAIL:ann@example.org\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u3\r\nFN:Bob Roe\r\nTEL:555 3\r\nEND:VCARD\r\n");
    const std::string book = (home / "book").string();
    std::filesystem::create_directories(home / "book" / "DB");
    const auto import =
        testing_support::Convert({"import", "--db", book, (home / "cards.vcf").string()});
    ASSERT_EQ(import.status, 0) << import.err;
    home.Write("empty.mbox", "");
    home.Write("muttrc", "set folder = \"" + home.Path().string() +
                             "\"\n"
                             "set spoolfile = \"" +
                             (home / "empty.mbox").string() +
                             "\"\n"
                             "set mbox_type = mbox\n"
                             "set record = \"\"\n"
                             "set sendmail = \"/bin/false\"\n"
                             "set charset = \"utf-8\"\n"
                             "set query_command = \"" +
                             testing_support::VeltConvert + " query --db " + book +
                             " %s\"\n"
                             "set query_format = \"%4c [%n] %a {%e}\"\n");
    NeomuttRun mutt(home);
    ASSERT_TRUE(mutt.Tmux().WaitFor("[Msgs:0]")) << mutt.Tmux().Capture();

    EXPECT_EQ(mutt.Ask("example"), "Help for query");
    // neomutt lists them by name.
    const std::vector<std::string> all = {
        "   1 [Ann Lee] <ann@example.org> {}",
        "   2 [Zdeněk Dvořák] <zd@example.org> {555 1}",
        "   3 [Zdeněk Dvořák] <zdenek@work.example.com> {555 1}",
    };
    EXPECT_EQ(mutt.WaitForResults(all), all) << mutt.Tmux().Capture();
    mutt.Tmux().SendKeys({"q"});
    ASSERT_TRUE(mutt.Tmux().WaitFor("[Msgs:0]")) << mutt.Tmux().Capture();

    EXPECT_EQ(mutt.Ask("zdeněk dvořák"), "Help for query");
    const std::vector<std::string> his = {
        "   1 [Zdeněk Dvořák] <zd@example.org> {555 1}",
        "   2 [Zdeněk Dvořák] <zdenek@work.example.com> {555 1}",
    };
    EXPECT_EQ(mutt.WaitForResults(his), his) << mutt.Tmux().Capture();
    mutt.Tmux().SendKeys({"q"});
    ASSERT_TRUE(mutt.Tmux().WaitFor("[Msgs:0]")) << mutt.Tmux().Capture();

    EXPECT_EQ(mutt.Ask("roe"), "Help for index");
    EXPECT_EQ(mutt.Ask("nobody"), "Help for index");
}

}  // namespace
