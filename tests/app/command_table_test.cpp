// The command table against the menus and the key tables: every pick that
// acts reaches one command, every code and every key is bound once, and the
// picks that work in an empty database run commands that work without records.
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/pick_codes.h"
#include "screens/menus.h"
#include "support/program_fixture.h"
#include "ui/menu_engine.h"

namespace {

using velt::PickCode;

std::vector<ui::Menu*> AllMenus(velt::Menus& m) {
    return {&m.MainMenu,        &m.EditMenu,   &m.PrintMenu,      &m.DeleteMenu,     &m.TagMenu,
            &m.UntagMenu,       &m.SortMenu,   &m.SortField1Menu, &m.SortField2Menu, &m.SearchMenu,
            &m.SearchFieldMenu, &m.ExportMenu, &m.ExportDataMenu, &m.FileFormatMenu};
}

// Every pick of every menu but the separators, with the menu it is in.
struct Placed {
    const ui::Menu* menu;
    int n;
    const ui::MenuPick* pick;
};
std::vector<Placed> AllPicks(velt::Menus& menus) {
    std::vector<Placed> picks;
    for (ui::Menu* menu : AllMenus(menus)) {
        for (int n = 1; n <= menu->PickCount; ++n) {
            const ui::MenuPick* p = ui::Menu_Pick(*menu, n);
            if (p->Code != 0) picks.push_back({menu, n, p});
        }
    }
    return picks;
}

std::string Where(const Placed& p) {
    return p.menu->Title + " pick " + std::to_string(p.n) + " code " + std::to_string(p.pick->Code);
}

class CommandTableTest : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::ResetToColourMenus(session); }
    testing_support::HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
};

TEST_F(CommandTableTest, EveryPickThatActsReachesOneCommandAndEveryCommandPickIsInAMenu) {
    std::map<std::uint16_t, std::string> seen;
    for (const Placed& p : AllPicks(session.menus)) {
        auto [at, fresh] = seen.emplace(p.pick->Code, Where(p));
        EXPECT_TRUE(fresh) << Where(p) << " has the code of " << at->second;
        const PickCode code = static_cast<PickCode>(p.pick->Code);
        EXPECT_TRUE(velt::HelpPageOf(code).has_value()) << Where(p) << " has no help page";
        // A pick with a submenu opens it and never reaches the despatcher.
        if (p.pick->Submenu) {
            EXPECT_EQ(velt::CommandForPick(code), nullptr) << Where(p);
        } else {
            EXPECT_NE(velt::CommandForPick(code), nullptr) << Where(p) << " runs nothing";
        }
    }
    for (const velt::Command& c : velt::Commands()) {
        if (c.pick == PickCode::None) continue;
        EXPECT_TRUE(seen.count(static_cast<std::uint16_t>(c.pick)))
            << "code " << static_cast<int>(c.pick) << " is on no pick";
    }
}

TEST_F(CommandTableTest, EveryKeyIsBoundOnceAndEveryCommandIsReachable) {
    std::map<ui::KeyCode, int> bound;
    for (const velt::Command& c : velt::Commands()) {
        bool reachable = c.pick != PickCode::None;
        for (ui::KeyCode key : c.keys) {
            if (key == 0) continue;
            ++bound[key];
            reachable = true;
        }
        EXPECT_TRUE(reachable) << "a command with neither a key nor a pick";
    }
    for (const auto& [key, times] : bound) {
        EXPECT_EQ(times, 1) << "key " << key;
        EXPECT_NE(velt::CommandForKey(key), nullptr) << "key " << key;
    }
    // Zero pads the lists of keys and None stands for no pick: neither finds one.
    EXPECT_EQ(velt::CommandForKey(0), nullptr);
    EXPECT_EQ(velt::CommandForPick(PickCode::None), nullptr);
}

// With the record picks off, as the main loop leaves them in an empty
// database, the picks still active must run commands that work without
// records, or they would silently do nothing; those turned off lead only to
// commands that need them.
TEST_F(CommandTableTest, ThePicksOfAnEmptyDatabaseRunCommandsThatNeedNoRecords) {
    velt::DisableRecordPicks(tk, session.menus);
    std::set<const ui::Menu*> walked;
    std::vector<std::string> wrong;
    auto walk = [&](auto& self, ui::Menu& menu, bool active) -> void {
        if (!walked.insert(&menu).second) return;
        for (int n = 1; n <= menu.PickCount; ++n) {
            ui::MenuPick* p = ui::Menu_Pick(menu, n);
            if (p->Code == 0) continue;
            bool on = active && p->Active;
            if (p->Submenu) {
                self(self, *p->Submenu, on);
                continue;
            }
            const velt::Command* c = velt::CommandForPick(static_cast<PickCode>(p->Code));
            ASSERT_NE(c, nullptr) << menu.Title << " pick " << n;
            if (c->needsRecords == on) {
                wrong.push_back(menu.Title + " pick " + std::to_string(n));
            }
        }
    };
    walk(walk, session.menus.MainMenu, true);
    // The menus that commands open, not picks: every one of those commands
    // needs records.
    for (ui::Menu* menu :
         {&session.menus.SortMenu, &session.menus.SearchMenu, &session.menus.ExportMenu}) {
        walk(walk, *menu, false);
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// What a pick changes deep in the menus is on the screen when the main
// screen waits again, though the key that opened the menus changed nothing.
TEST(CommandLoop, APicksChangeIsRepaintedOnceTheMenusAreGone) {
    namespace key = ui::key;
    testing_support::ProgramFixture program;
    program.Key(key::F3);
    program.Type("Adams");
    program.Keys({key::F10, key::F2, 'E', 'T', 'A'});  // Edit, Tag Record, All Records
    EXPECT_FALSE(program.Run().ended);
    EXPECT_EQ(program.Row(1, 1, 26), "Records :   1 Tagged :   1");
    EXPECT_EQ(program.Row(4, 3, 9), "* Adams");
}

}  // namespace
