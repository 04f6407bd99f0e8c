/*
 * Applies plans to real card files in a temporary folder. The fixture writes two cards, takes them
 * as the last sync's state and sets up records that have moved on since. The tests list the cards,
 * plan with PlanSync, hand the plan to ApplyToVdir, and then check the files and what a further
 * plan would say.
 */
#include "exchange/sync_vdir.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "exchange/card_patch.h"

namespace {

namespace fs = std::filesystem;
using namespace exchange;

// The second TEL, the country, X-KEPT and the bare LF line ends are there to show that a patch
// leaves alone what it does not change.
const std::string Rich =
    "BEGIN:VCARD\nVERSION:3.0\nUID:a\nFN:Ann Lee\nN:Lee;Ann;;;\nTEL;TYPE=HOME:1\n"
    "TEL;TYPE=WORK:2\nADR;TYPE=HOME:;;1 High St;Leeds;;;UK\nX-KEPT:as it was\nEND:VCARD\n";
const std::string Plain = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b\r\nFN:Bob\r\nEND:VCARD\r\n";

Contact Held(const Contact& card) {
    return ContactOfRecord(RecordOfContact(card).record);
}

class SyncVdir : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep tests that run side by side out of each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("sync_vdir_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before the vdir is opened.
        std::ofstream(folder_ / "a.vcf", std::ios::binary) << Rich;
        std::ofstream(folder_ / "b.vcf", std::ios::binary) << Plain;
        std::string error;
        ASSERT_TRUE(vdir_.Open(folder_.string(), error)) << error;
        // Read from the very cards on disk, so the vdir counts as unchanged and the differences
        // come from the database.
        last_ = {{"a", ReadOneCard(Rich)}, {"b", ReadOneCard(Plain)}};
        // Since the last sync the database moved Ann, emptied her telephone,
        // deleted Bob and gained Cy.
        Contact ann = Held(last_["a"]);
        ann.street = "2 Low Rd";
        ann.telephone.clear();
        Contact cy;
        cy.name = "Cy Young";
        cy.telephone = "3";
        // Bob is deleted by being left out. That is one of two known cards, not more than half, so
        // the plan is not refused.
        records_ = {{"a", ann}, {"c/1", cy}};
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<VdirCard> Listed() {
        std::vector<VdirCard> cards;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(vdir_.List(cards, error)) << error;
        return cards;
    }

    fs::path folder_;
    Vdir vdir_;
    SyncState last_;
    std::vector<SyncRecord> records_;
};

TEST_F(SyncVdir, WritesPatchesAndRemovesCardsAndTheNextPlanHasNothingToDo) {
    SyncPlan plan = PlanSync(last_, records_, Listed());
    const VdirApplied applied = ApplyToVdir(vdir_, plan);
    ASSERT_EQ(applied.error, "");

    const std::vector<VdirCard> cards = Listed();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].uid, "a");
    EXPECT_EQ(cards[1].uid, "c/1");
    EXPECT_EQ(cards[1].fileName, "c%2F1.vcf");
    EXPECT_FALSE(fs::exists(folder_ / "b.vcf"));
    std::ifstream in(folder_ / "a.vcf", std::ios::binary);
    const std::string patched{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(
        patched,
        "BEGIN:VCARD\nVERSION:3.0\nUID:a\nFN:Ann Lee\nN:Lee;Ann;;;\n"
        "TEL;TYPE=WORK:2\nADR;TYPE=HOME:;;2 Low Rd;Leeds;;;UK\nX-KEPT:as it was\nEND:VCARD\n");

    // The work number came forward: the record follows it.
    ASSERT_EQ(applied.recordSteps.size(), 1u);
    EXPECT_EQ(applied.recordSteps[0].record, 0u);
    EXPECT_EQ(applied.recordSteps[0].values.telephone, "2");
    // Does the caller's part. Otherwise the record's telephone would still be empty against the
    // "2" in plan.next, and the last check would find a change.
    records_[0].values.telephone = "2";

    for (const VdirCard& card : cards) {
        EXPECT_TRUE(ChangedFields(plan.next.at(card.uid), card.values).empty()) << card.uid;
    }
    EXPECT_EQ(plan.next.size(), 2u);
    EXPECT_EQ(PlanLines(PlanSync(plan.next, records_, cards)),
              std::vector<std::string>{"nothing to do"});
}

// A run cut short after the cards were written, before the state was kept:
// the next plan against the old state pairs what is there instead of doubling it.
TEST_F(SyncVdir, ARunCutShortIsFinishedByTheNextWithoutDuplicates) {
    // With the home number back at "1" the patch touches just the street; no work number comes
    // forward to leave a record step open.
    records_[0].values.telephone = "1";
    SyncPlan plan = PlanSync(last_, records_, Listed());
    ASSERT_EQ(ApplyToVdir(vdir_, plan).error, "");
    // Planned against the old last_ on purpose: Ann's street now agrees on both sides, Bob is gone
    // from both, and Cy is found under one identity with equal values.
    EXPECT_EQ(PlanLines(PlanSync(last_, records_, Listed())),
              std::vector<std::string>{"nothing to do"});
}

TEST_F(SyncVdir, AppliesNothingOfARefusedPlanAndStopsAtAFailedStep) {
    // No records at all against two cards is the emptied database that PlanSync refuses.
    SyncPlan refused = PlanSync(last_, {}, Listed());
    ASSERT_NE(refused.refusal, "");
    EXPECT_EQ(ApplyToVdir(vdir_, refused).error, refused.refusal);
    EXPECT_EQ(Listed().size(), 2u);

    std::swap(records_[0], records_[1]);  // Cy's new card first, then Ann's patch
    SyncPlan plan = PlanSync(last_, records_, Listed());
    // Removed only after planning; had the file been missing from the list, the plan would hold no
    // patch to fail.
    fs::remove(folder_ / "a.vcf");  // gone before its patch
    const VdirApplied applied = ApplyToVdir(vdir_, plan);
    EXPECT_NE(applied.error.find("a.vcf"), std::string::npos) << applied.error;
    EXPECT_TRUE(fs::exists(folder_ / "c%2F1.vcf")) << "the step before it is done";
    EXPECT_TRUE(fs::exists(folder_ / "b.vcf")) << "the step after it is not";
}

}  // namespace
