// Two sessions side by side on one machine: a command that the command table
// runs on one changes that session's book, view and choices and nothing of
// the other's, and a step of the toolkit on one leaves the other's toolkit
// as it was. Two sessions on two machines: each book's records are on its
// own machine's memory account.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/program_state.h"
#include "model/pick_codes.h"
#include "model/record_table.h"
#include "platform/memory.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/clock.h"
#include "ui/form_engine.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"
#include "ui/toolkit.h"
#include "ui/types.h"

namespace {

using velt::PickCode;

// What a session holds that a command may change, read member by member.
struct Seen {
    // Copies of the names and not pointers to the records, so a snapshot stays as it was when the
    // book is sorted or a record is deleted.
    std::vector<std::string> names;
    std::vector<int> tags;
    int count, tagged, current;
    velt::SortKeys keys;
    int layout, top, rows, page;
    int searchField;
    std::string searchText;
    int dateFrom, dateTo, exportScope, exportFormat;
    // The comparison takes in each member by itself, so a member added here is compared without
    // further work, but Look has to fill it.
    bool operator==(const Seen&) const = default;
};

// The values are matched to Seen's members by position. Many neighbours are plain integers, so two
// of them in the wrong order would compile and be compared under the wrong names. Names and tags
// start empty and are filled by the loop.
Seen Look(const velt::Session& s) {
    Seen seen{{},
              {},
              s.book.RecordCount,
              s.book.TaggedCount,
              s.book.CurrentIndex,
              s.book.SortSpec,
              s.view.Layout,
              s.view.TopIndex,
              s.view.RowsPerRecord,
              s.view.PageSize,
              s.search.SearchField,
              s.search.SearchText,
              s.search.DateFrom,
              s.search.DateTo,
              s.exportChoice.ExportScope,
              s.exportChoice.ExportFormat};
    // Slots count from 1 to RecordCount, so names[0] is the record in slot 1.
    for (int slot = 1; slot <= s.book.RecordCount; ++slot) {
        seen.names.push_back(s.book.RecordTable[slot]->Name.str());
        seen.tags.push_back(s.book.RecordTable[slot]->Tagged);
    }
    return seen;
}

// What a toolkit holds that a step of the program may change.
struct ToolkitSeen {
    int windows;
    int viewX1, viewY1, viewX2, viewY2;
    int consoleAttribute;
    bool secondScreenSaved;
    int menuBorderBg, menuPickBg, menuBarBg;
    int readerFieldBg, readerMessageRow;
    int clockFg, clockBg;
    // Callables cannot be compared with one another, so for each hook only whether it is set is
    // noted.
    bool despatcher, menuKeyHook, idleHook, keyPressedHook, fatalPause;
    int formOptions;
    bool operator==(const ToolkitSeen&) const = default;
};

// Filled by position like the session's Look, so the order here must follow ToolkitSeen. The
// second saved screen is slots[1], because the slots count from 0 while SaveScreen is given 2.
ToolkitSeen Look(ui::Toolkit& tk) {
    const ui::Viewport v = ui::GetViewport(tk);
    return {ui::OpenWindowCount(tk),
            v.x1,
            v.y1,
            v.x2,
            v.y2,
            tk.ConsoleAttribute,
            tk.screen.slots[1] != nullptr,
            tk.MenuSettings.BorderBg,
            tk.MenuSettings.PickBg,
            tk.MenuSettings.BarBg,
            tk.ReaderSettings.FieldBg,
            tk.ReaderSettings.MessageRow,
            tk.clock.fg,
            tk.clock.bg,
            tk.menuHooks.despatcherAssigned,
            static_cast<bool>(tk.menuHooks.keyHook),
            static_cast<bool>(tk.IdleHook),
            static_cast<bool>(tk.KeyPressedHook),
            static_cast<bool>(tk.Menu_FatalPause),
            ui::Options(tk)};
}

// Builds a list of records in the order given. It shares its name with the helper it calls, which
// makes a single record and so needs its namespace written out.
std::vector<velt::AddressRecord> Named(std::initializer_list<const char*> names) {
    std::vector<velt::AddressRecord> records;
    for (const char* n : names) records.push_back(testing_support::Named(n));
    return records;
}

// Both sessions stand on the same machine, so anything kept there or in a global instead of in the
// session would be shared, and would show as a change in the other one.
class TwoSessions : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::ResetToColourMenus(one);
        testing_support::FillTable(one.book, Named({"Carter", "Abbott", "Bliss", "Dunne"}));
        testing_support::FillTable(other.book, Named({"Young", "Xavier", "Zeller"}));
        // The other session stands somewhere of its own.
        other.book.RecordTable[2]->Tagged = 1;
        // The flag in slot 2 is set directly and not by a command, so the count that goes with it
        // has to be set by hand.
        other.book.TaggedCount = 1;
        // The values from here on differ from those the steps give the first session: current 3
        // against 1, layout 3 against 2, top 2 against 1, search field 7 against 4, format 3
        // against 2. With equal values a write to the wrong session could go unseen.
        other.book.CurrentIndex = 3;
        other.book.SortSpec = {velt::SortField::RefCode, velt::SortOrder::Descending};
        velt::SetLayout(other.view, 3);
        other.view.TopIndex = 2;
        other.search.SearchField = 7;
        other.search.SearchText = "0161";
        other.exportChoice.ExportFormat = 3;
    }

    // Runs the command of the pick, or else of the key, on the first session
    // through the table, the positions renumbered first as the main loop does
    // before each key.
    void Run(PickCode code, ui::KeyCode key) {
        velt::RenumberPositions(one.book);
        // The key counts only when the code is None, so steps that name a pick pass 0 for it.
        const velt::Command* command =
            code != PickCode::None ? velt::CommandForPick(code) : velt::CommandForKey(key);
        velt::RunCommand(command, one);
    }

    // Declared before the sessions, so it is built first and destroyed last: both sessions are
    // built on its machine.
    testing_support::HeadlessFixture fx;
    velt::Session one{fx.machine.machine};
    velt::Session other{fx.machine.machine};
};

TEST_F(TwoSessions, ACommandOnOneLeavesTheOthersStateAsItWas) {
    const Seen before = Look(other);
    // The order matters. The sort decides which record stands in slot 2 when the delete comes, and
    // tagging before the delete makes the tagged count fall from four to three.
    const struct {
        PickCode code;
        ui::KeyCode key;
        const char* what;
    } steps[] = {
        {PickCode::Sort1Descending, 0, "the first key's order"},
        {PickCode::SortDatabase, 0, "a sort"},
        {PickCode::TagAll, 0, "all tagged"},
        {PickCode::DeleteCurrent, 0, "a delete"},
        {PickCode::None, ui::key::Right, "the next layout"},
        {PickCode::SearchCity, 0, "the search field"},
        {PickCode::ExportTagged, 0, "the export scope"},
        {PickCode::FormatLine, 0, "the export format"},
    };
    one.book.SortSpec = {velt::SortField::Name, velt::SortOrder::Ascending};
    one.book.CurrentIndex = 2;
    one.view.TopIndex = 2;  // the delete of the top record moves the list
    for (const auto& step : steps) {
        // The other session is looked at after every step and not just at the end, so a failure
        // names the step that caused it.
        Run(step.code, step.key);
        EXPECT_EQ(Look(other), before) << "after " << step.what;
    }

    // Each step acted on the first session.
    const Seen after = Look(one);
    // Sorted descending, the table is Dunne, Carter, Bliss, Abbott. The current position is still
    // 2, so the delete takes Carter and three tagged records stay.
    EXPECT_EQ(after.names, (std::vector<std::string>{"Dunne", "Bliss", "Abbott"}));
    EXPECT_EQ(after.tags, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(after.tagged, 3);
    EXPECT_EQ(after.current, 1);
    EXPECT_EQ(after.top, 1);
    EXPECT_EQ(after.layout, 2);
    EXPECT_EQ(after.searchField, 4);
    EXPECT_EQ(after.exportScope, 2);
    EXPECT_EQ(after.exportFormat, 2);
}

TEST(SessionsOnTwoMachines, EachBooksRecordsAreOnItsOwnMachinesAccount) {
    testing_support::HeadlessFixture first, second;
    velt::Session one{first.machine.machine};
    velt::Session other{second.machine.machine};
    // References, so each check below reads what the account holds at that moment.
    const platform::MemoryAccount& onesAccount = first.machine.memory.Account();
    const platform::MemoryAccount& othersAccount = second.machine.memory.Account();

    std::vector<velt::AddressRecord> records = Named({"Carter", "Abbott", "Bliss"});
    // The long identity and the kept line are put on one record so that the next check would fail
    // if they were counted with its footprint.
    records[1].Side.Assign(std::string(36, 'a'), "EMAIL:abbott@example.org\n");
    testing_support::FillTable(one.book, records);
    // Kept card lines are on no machine's account.
    EXPECT_EQ(onesAccount.HeldBytes(), 3 * velt::RecordFootprint);
    EXPECT_EQ(othersAccount.HeldBytes(), 0u);

    testing_support::FillTable(other.book, Named({"Young"}));
    EXPECT_EQ(onesAccount.HeldBytes(), 3 * velt::RecordFootprint);
    EXPECT_EQ(othersAccount.HeldBytes(), velt::RecordFootprint);

    // The record is given back first; then the last one moves down into the gap and the count is
    // set by hand. Moving a record charges nothing, so the account goes from three footprints to
    // two.
    velt::FreeRecord(one.book, 2);
    one.book.RecordTable[2] = std::move(one.book.RecordTable[3]);
    one.book.RecordCount = 2;
    EXPECT_EQ(onesAccount.HeldBytes(), 2 * velt::RecordFootprint);
    EXPECT_EQ(othersAccount.HeldBytes(), velt::RecordFootprint);
    // The reverse direction: emptying the second book brings its own account to zero and leaves
    // the first book's two records charged.
    velt::ResetRecordTable(other.book);
    EXPECT_EQ(onesAccount.HeldBytes(), 2 * velt::RecordFootprint);
    EXPECT_EQ(othersAccount.HeldBytes(), 0u);
}

TEST_F(TwoSessions, AStepOfTheToolkitOnOneLeavesTheOthersToolkitAsItWas) {
    ui::Toolkit& tk = one.toolkit;
    const ToolkitSeen before = Look(other.toolkit);
    // The steps are kept as std::function because each lambda has a type of its own. They capture
    // by reference and act on the first session only.
    const struct {
        std::function<void()> act;
        const char* what;
    } steps[] = {
        {[&] { ui::OpenWindow(tk, 10, 5, 30, 9, 15, 1, 7); }, "a window"},
        {[&] { velt::SetRecordAreaViewport(tk, one.palette); }, "the record area's viewport"},
        {[&] { ui::SaveScreen(tk, 2); }, "a saved screen"},
        {[&] { velt::SetToolkitColours(tk, true); }, "the monochrome colours"},
        {[&] { ui::SetClockPlace(tk, 68, 1, 0, 7); }, "the clock's place"},
        {[&] { ui::Assign_Despatcher(tk, [](std::uint16_t&, int&) {}); }, "a despatcher"},
        {[&] { ui::Assign_KeyHook(tk, [](ui::KeyCode&, std::uint16_t) {}); }, "a menu key hook"},
        {[&] { tk.IdleHook = [] {}; }, "an idle hook"},
        {[&] { tk.KeyPressedHook = [](ui::KeyCode&) {}; }, "a key-pressed hook"},
        {[&] { tk.Menu_FatalPause = nullptr; }, "no pause after a fatal menu error"},
        {[&] {
             ui::Create_Fields(tk, 3);
             ui::Set_Options(tk, ui::form_option::ZeroBlank);
         },
         "a form's options"},
    };
    // Nothing is undone between steps, so the checks at the end see what all of them left behind.
    // A new step must not undo what an earlier one set.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(Look(other.toolkit), before) << "after " << step.what;
    }

    // Each step acted on the first session's toolkit.
    const ToolkitSeen after = Look(tk);
    EXPECT_EQ(after.windows, 1);
    // The window was opened before the viewport step, so the area left is the record area and not
    // one that goes with the window.
    EXPECT_EQ((std::vector<int>{after.viewX1, after.viewY1, after.viewX2, after.viewY2}),
              (std::vector<int>{velt::RecordAreaX1, velt::RecordAreaY1, velt::RecordAreaX2,
                                velt::RecordAreaY2}));
    // The value in before is the other session's, so this says that the two toolkits now differ.
    EXPECT_NE(after.consoleAttribute, before.consoleAttribute);
    EXPECT_TRUE(after.secondScreenSaved);
    EXPECT_EQ(after.menuBorderBg, 0);
    EXPECT_EQ(after.menuPickBg, 7);
    EXPECT_EQ(after.menuBarBg, 0);
    EXPECT_EQ(after.readerFieldBg, 0);
    EXPECT_EQ(after.readerMessageRow, 24);
    // The last two arguments of the clock step, 0 and 7, come back as its foreground and
    // background.
    EXPECT_EQ(after.clockFg, 0);
    EXPECT_EQ(after.clockBg, 7);
    EXPECT_TRUE(after.despatcher && after.menuKeyHook && after.idleHook && after.keyPressedHook);
    // The other hook steps set something; this one clears what was there, so a missing pause shows
    // that the step took hold.
    EXPECT_FALSE(after.fatalPause);
    EXPECT_EQ(after.formOptions, ui::form_option::ZeroBlank);
}

}  // namespace
