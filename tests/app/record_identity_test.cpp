// Each record keeps its identity and kept card lines through what a session
// does to the table: a modify, an add, a delete, tagging, a sort and the
// backup that writes them, driven through the program's own keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/linux_memory.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/keyboard.h"

namespace {

namespace key = ui::key;
using velt::AddressRecord;

AddressRecord Card(const std::string& name, std::uint16_t ref, const std::string& uid) {
    AddressRecord r = testing_support::Named(name);
    r.RefCode = ref;
    r.Side.Assign(uid, "EMAIL:" + uid + "@example.org\n");
    return r;
}

// Each loaded record's RefCode with its identity and kept lines.
std::map<int, std::string> SidesByRefCode(const velt::AddressBook& book) {
    std::map<int, std::string> sides;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const AddressRecord& r = *book.RecordTable[slot];
        sides[r.RefCode] = std::string(r.Side.Uid()) + "|" + r.Side.Lines();
    }
    return sides;
}

TEST(RecordIdentity, ASessionsEditsSortAndBackupKeepEachRecordsIdentity) {
    testing_support::ProgramFixture fx;
    velt::SetDefaultSettings(fx.session().Settings);
    testing_support::FillTable(fx.session().book,
                               {Card("Alpha", 1, "uid-a"), Card("Bravo", 2, "uid-b"),
                                Card("Charlie", 3, "uid-c"), Card("Delta", 4, "uid-d")});
    ASSERT_FALSE(velt::WriteDatabase(*fx.session().machine.files, fx.session().Settings,
                                     fx.session().book, fx.session().database)
                     .Failed());
    velt::ResetRecordTable(fx.session().book);

    // Alpha modified, Bravo deleted, Charlie tagged, a record added, the
    // table sorted by name descending, then a backup.
    fx.Keys({key::F4, 'X', key::F10});
    fx.Keys({key::Down, key::AltD});
    fx.Keys({key::F7});
    fx.Keys({key::F3, 'Z', 'e', 'd', key::F10});
    fx.Keys({key::AltO, key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down,
             key::Enter, key::Escape, key::Down, key::Down, key::Enter});
    fx.Keys({key::AltB, 'y'});
    ASSERT_FALSE(fx.Run().ended);
    ASSERT_EQ(fx.session().book.RecordCount, 4);
    ASSERT_EQ(fx.session().book.SortSpec.Order1, velt::SortOrder::Descending);
    std::vector<std::string> names;
    for (int slot = 1; slot <= fx.session().book.RecordCount; ++slot) {
        std::string name(fx.session().book.RecordTable[slot]->Name);
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    ASSERT_EQ(names[0], "Zed") << names[1] << names[2] << names[3];
    ASSERT_NE(names[3].find("Alpha"), std::string::npos);

    velt::ResetRecordTable(fx.session().book);
    velt::LoadDatabase(*fx.session().machine.files, fx.session().Settings, fx.session().book,
                       fx.session().database);
    std::map<int, std::string> sides = SidesByRefCode(fx.session().book);
    EXPECT_EQ(sides[1], "uid-a|EMAIL:uid-a@example.org\n");
    EXPECT_EQ(sides[3], "uid-c|EMAIL:uid-c@example.org\n");
    EXPECT_EQ(sides[4], "uid-d|EMAIL:uid-d@example.org\n");
    EXPECT_EQ(sides.count(2), 0u);
    // The new record has an identity of its own, made at the backup.
    ASSERT_EQ(sides.count(0), 1u);
    EXPECT_EQ(sides[0].find('|'), 36u);
    EXPECT_EQ(fx.dir.Read("DB/VELT.VSD").find("uid-b"), std::string::npos);
}

// The lines a phone's card brings along: e-mails, other telephones and
// addresses, organisation, title, web page, structured name and a photo,
// some 500 bytes in all.
std::string RichCardLines(int n) {
    const std::string id = std::to_string(n);
    return "EMAIL;TYPE=work:person" + id + "@work.example.org\n" + "EMAIL;TYPE=home:person" + id +
           "@home.example.org\n" + "TEL;TYPE=cell:+44 7700 900" + id + "\n" +
           "TEL;TYPE=work:+44 20 7946 0" + id + "\n" + "ADR;TYPE=work:;;" + id +
           " Industrial Way;Leeds;;LS1 4AP;United Kingdom\n" + "ORG:Northern Widgets Ltd;Sales\n" +
           "TITLE:Regional manager\n" + "URL:https://example.org/people/" + id + "\n" + "N:Person" +
           id + ";Anne;;;\n" + "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(220, 'Q') + id + "\n";
}

// A book of 999 records, each with a card's worth of kept lines, opens on the
// main screen under the machine's real memory gauge, however much the kept
// lines are beside what it holds, and its backup keeps every record's entry.
TEST(RecordIdentity, ABookWhoseRecordsKeepManyCardLinesOpensAndBacksUpWhole) {
    testing_support::ProgramFixture fx;
    platform::LinuxMemory gauge;
    fx.machine.machine.memory = &gauge;
    velt::SettingsRecord settings;
    velt::SetDefaultSettings(settings);
    velt::AddressBook written;
    for (int n = 1; n <= 999; ++n) {
        AddressRecord r = testing_support::Named("Person " + std::to_string(n));
        r.RefCode = static_cast<std::uint16_t>(n);
        r.Side.Assign("uid-" + std::to_string(n), RichCardLines(n));
        velt::AppendRecord(written, std::move(r));
    }
    velt::RenumberPositions(written);
    velt::DatabaseState writtenState;
    ASSERT_FALSE(
        velt::WriteDatabase(*fx.session().machine.files, settings, written, writtenState).Failed());
    ASSERT_GT(fx.dir.Read("DB/VELT.VSD").size(), 500'000u);

    const testing_support::ProgramOutcome outcome = fx.Run();
    ASSERT_FALSE(outcome.ended) << (outcome.lines.empty() ? "" : outcome.lines[0]);
    EXPECT_EQ(fx.Row(1, 1, 13), "Records : 999");

    // The side file gone, the backup writes it again from what the records keep.
    std::filesystem::remove(fx.dir / "DB/VELT.VSD");
    fx.Keys({key::AltB, 'y'});
    ASSERT_FALSE(fx.Continue().ended);

    velt::AddressBook reloaded;
    velt::DatabaseState reloadedState;
    velt::LoadDatabase(*fx.session().machine.files, settings, reloaded, reloadedState);
    EXPECT_EQ(SidesByRefCode(reloaded), SidesByRefCode(written));
}

}  // namespace
