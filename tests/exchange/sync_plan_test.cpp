/*
 * Exercises PlanSync, which compares the state the last sync left with the database's records and
 * the vdir's cards, without touching a disk. Books sets up all three in agreement, a case then
 * changes some of them, and the plan is compared as the text PlanLines makes of it. The table goes
 * through merges, conflicts, deletions, new entries and refusals. The last test looks at the steps
 * and the next state directly, since the text does not show a record's index or the full values.
 */
#include "exchange/sync_plan.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using namespace exchange;

Contact Person(std::string name, std::string telephone, std::string city) {
    Contact c;
    c.name = std::move(name);
    c.telephone = std::move(telephone);
    c.city = std::move(city);
    // The case "same day in another form" rewrites this date as 19901225, so the two have to stay
    // the same day.
    c.birthday = "1990-12-25";
    return c;
}

// What the database holds of a card's values.
Contact Held(const Contact& card) {
    // Going to a record and back leaves what code page 437 can say: "Zdeněk Dvořák" returns as
    // "Zden?k Dvo?ák", with ě and ř lost and á kept.
    return ContactOfRecord(RecordOfContact(card).record);
}

// The last sync knew three people (one whose name code page 437 cannot hold
// as it is); the database and the vdir still say what it left.
struct Books {
    SyncState last = {{"a", Person("Ann", "1", "Leeds")},
                      {"b", Person("Bob", "2", "York")},
                      {"c", Person("Zdeněk Dvořák", "3", "Brno")}};
    std::vector<SyncRecord> records;
    std::vector<VdirCard> cards;
    Books() {
        for (const auto& [id, values] : last) {
            // The record gets the cut values and the card the full ones, so for c the two sides
            // differ from the start although nobody changed anything; a plan must not take that
            // for a change.
            records.push_back({id, Held(values)});
            cards.push_back({id + ".vcf", id, values});
        }
    }
    // The reference points into the vector, so use it before records are added or dropped. An
    // unknown identity throws, so that a mistyped case fails instead of changing nothing.
    Contact& Record(const std::string& id) {
        for (SyncRecord& r : records) {
            if (r.identity == id) return r.values;
        }
        throw std::logic_error(id);
    }
    Contact& Card(const std::string& id) {
        for (VdirCard& c : cards) {
            if (c.uid == id) return c.values;
        }
        throw std::logic_error(id);
    }
    void DropRecord(const std::string& id) {
        std::erase_if(records, [&](const SyncRecord& r) { return r.identity == id; });
    }
    void DropCard(const std::string& id) {
        std::erase_if(cards, [&](const VdirCard& c) { return c.uid == id; });
    }
};

// One row of the table: change edits fresh Books, and plan lists the exact lines expected, in
// order. A row without options runs with the defaults, under which the vdir wins a conflict.
struct MergeCase {
    const char* what;
    std::function<void(Books&)> change;
    std::vector<std::string> plan;
    SyncOptions options = {};
};

TEST(SyncPlan, MergesEachFieldTheWayItChanged) {
    const SyncOptions databaseWins{.policy = ConflictPolicy::DatabaseWins};
    const SyncOptions force{.forceDelete = true};
    const std::vector<MergeCase> cases = {
        {"nothing changed, not even by the code page", [](Books&) {}, {"nothing to do"}},
        {"changed in the vdir",
         [](Books& b) { b.Card("a").telephone = "9"; },
         {"record \"Ann\" changes: telephone \"1\" -> \"9\""}},
        {"changed in the database",
         [](Books& b) { b.Record("b").city = "Hull"; },
         {"card b.vcf changes: city \"York\" -> \"Hull\""}},
        {"same day in another form",
         [](Books& b) { b.Card("a").birthday = "19901225"; },
         {"nothing to do"}},
        {"different fields on both sides",
         [](Books& b) {
             // Measured against the last sync, the city moved only in the database and the
             // telephone only in the vdir, so each value crosses to the other side and there is no
             // conflict.
             b.Record("a").city = "Hull";
             b.Card("a").telephone = "9";
         },
         {"record \"Ann\" changes: telephone \"1\" -> \"9\"",
          "card a.vcf changes: city \"Leeds\" -> \"Hull\""}},
        {"one field on both sides: the vdir's kept",
         [](Books& b) {
             // Both sides left the last sync's "1", which makes this a conflict. The line for the
             // record starts from "7", what the database says now, not from "1".
             b.Record("a").telephone = "7";
             b.Card("a").telephone = "9";
         },
         {"record \"Ann\" changes: telephone \"7\" -> \"9\"",
          "conflict in \"Ann\", telephone: the database says \"7\", the vdir says \"9\"; the "
          "vdir's value is kept"}},
        {"one field on both sides: the database's kept",
         [](Books& b) {
             // The same edits as above with the policy turned round: now the card is the one to
             // change, and the conflict is still reported.
             b.Record("a").telephone = "7";
             b.Card("a").telephone = "9";
         },
         {"card a.vcf changes: telephone \"9\" -> \"7\"",
          "conflict in \"Ann\", telephone: the database says \"7\", the vdir says \"9\"; the "
          "database's value is kept"},
         databaseWins},
        {"changed in the vdir where the database holds less, the database's policy",
         [](Books& b) { b.Card("c").name = "Zdeněk Dvořáček"; },
         {"record \"Zden?k Dvo?ák\" changes: name \"Zden?k Dvo?ák\" -> \"Zdeněk Dvořáček\""},
         databaseWins},
        {"one field, the same value on both sides",
         [](Books& b) {
             // Both sides moved away from "Brno", but to the same value, so there is nothing to
             // carry over and no conflict to report.
             b.Record("c").city = "Praha";
             b.Card("c").city = "Praha";
         },
         {"nothing to do"}},
        {"a card deleted",
         [](Books& b) { b.DropCard("a"); },
         {"record \"Ann\" is deleted (its card is gone)"}},
        {"a record deleted",
         [](Books& b) { b.DropRecord("b"); },
         {"card b.vcf (\"Bob\") is deleted (its record is gone)"}},
        {"deleted in the database, changed in the vdir",
         [](Books& b) {
             // A change outweighs a deletion: the card stays and its record is made again from it.
             b.DropRecord("b");
             b.Card("b").city = "Hull";
         },
         {"new record \"Bob\" from b.vcf (deleted on the other side, changed here)"}},
        {"deleted on both sides",
         [](Books& b) {
             b.DropRecord("b");
             b.DropCard("b");
         },
         {"nothing to do"}},
        {"deletes past the bound",
         [](Books& b) {
             // Two of three is more than half and is refused, while the single deletions above,
             // one of three, go through.
             b.DropRecord("a");
             b.DropRecord("b");
         },
         {"refused: the sync would delete 2 cards, more than half of the 3 it knew: that needs "
          "--force-delete"}},
        {"deletes past the bound, forced",
         [](Books& b) {
             b.DropRecord("a");
             b.DropRecord("b");
         },
         {"card a.vcf (\"Ann\") is deleted (its record is gone)",
          "card b.vcf (\"Bob\") is deleted (its record is gone)"},
         force},
        {"an emptied vdir",
         [](Books& b) { b.cards.clear(); },
         {"refused: the vdir holds no cards: deleting all 3 of its records needs "
          "--force-delete"}},
        {"an emptied database",
         [](Books& b) { b.records.clear(); },
         {"refused: the database holds no records: deleting all 3 of its cards needs "
          "--force-delete"}},
        {"new on each side",
         [](Books& b) {
             // The slash in the identity d/1 cannot stand in a file name, so it is written as %2F.
             // The line for the new record comes before the one for the new card.
             b.records.push_back({"d/1", Person("Dee", "4", "")});
             b.cards.push_back({"e.vcf", "e", Person("Eve", "5", "")});
         },
         {"new record \"Eve\" from e.vcf", "new card d%2F1.vcf for \"Dee\""}},
        {"a new card's name taken by a card of another UID",
         [](Books& b) {
             // Cards pair with records by UID, not by file name: d.vcf belongs to q, so Dee is
             // still new to the vdir and her card takes the next free name, d-2.vcf.
             b.records.push_back({"d", Person("Dee", "4", "")});
             b.cards.push_back({"d.vcf", "q", Person("Quinn", "5", "")});
         },
         {"new record \"Quinn\" from d.vcf", "new card d-2.vcf for \"Dee\""}},
        {"new on both sides under one identity, alike (a sync cut short)",
         [](Books& b) {
             b.records.push_back({"d", Person("Dee", "4", "")});
             b.cards.push_back({"d.vcf", "d", Person("Dee", "4", "")});
         },
         {"nothing to do"}},
        {"new on both sides under one identity, not alike",
         [](Books& b) {
             // The last sync did not know d, so nothing tells which side changed; the differing
             // telephone counts as a conflict and the policy settles it.
             b.records.push_back({"d", Person("Dee", "4", "")});
             b.cards.push_back({"d.vcf", "d", Person("Dee", "6", "")});
         },
         {"record \"Dee\" changes: telephone \"4\" -> \"6\"",
          "conflict in \"Dee\", telephone: the database says \"4\", the vdir says \"6\"; the "
          "vdir's value is kept"}},
        {"more records than the database keeps",
         [](Books& b) {
             // Three records and Eve's make 4, one over the maxRecords of 3 given below.
             b.cards.push_back({"e.vcf", "e", Person("Eve", "5", "")});
         },
         {"refused: the sync would leave 4 records, more than the 3 the database keeps"},
         {.maxRecords = 3}},
        {"a record without identity",
         [](Books& b) { b.records[1].identity.clear(); },
         {"refused: record 2 has no identity"}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that no edit reaches the next one.
        Books books;
        c.change(books);
        const SyncPlan plan = PlanSync(books.last, books.records, books.cards, c.options);
        EXPECT_EQ(PlanLines(plan), c.plan);
        // A refused plan must not carry part of the work along.
        if (!plan.refusal.empty()) {
            EXPECT_TRUE(plan.steps.empty());
        }
    }
}

// The plan carries what each side is to say and what the next sync starts
// from: the card's full values, never the database's cut ones.
TEST(SyncPlan, CarriesTheValuesToApplyAndTheNextState) {
    Books books;
    // Card c is used because its name is the one the database holds cut: a plan that took whole
    // contacts from the record would lose the ě and ř.
    books.Record("c").city = "Praha";
    books.Card("c").telephone = "9";
    const SyncPlan plan = PlanSync(books.last, books.records, books.cards);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].kind, StepKind::UpdateRecord);
    // The index into the records passed in; c is the third.
    EXPECT_EQ(plan.steps[0].record, 2u);
    EXPECT_EQ(plan.steps[0].values.telephone, "9");
    EXPECT_EQ(plan.steps[0].values.city, "Praha");
    EXPECT_EQ(plan.steps[1].kind, StepKind::UpdateCard);
    EXPECT_EQ(plan.steps[1].fileName, "c.vcf");
    // Starts from the last state's full name and adds the change from each side, which is what
    // both the card and the next state should hold.
    Contact card = books.last["c"];
    card.telephone = "9";
    card.city = "Praha";
    EXPECT_EQ(plan.steps[1].values, card);
    EXPECT_EQ(plan.next.at("c"), card);
    EXPECT_EQ(plan.next.at("c").name, "Zdeněk Dvořák");
    EXPECT_EQ(plan.next.size(), 3u);
    // Updates neither add nor remove a record, so the count stays at three.
    EXPECT_EQ(plan.recordsAfter, 3u);
}

}  // namespace
