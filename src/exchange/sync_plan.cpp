/*
 * Works out what a two-way sync between the database's records and the vdir's cards has to do,
 * without changing either. Planner indexes both sides by identity, compares each identity with its
 * values at the last sync, and gathers the steps, the conflicts and the state for the next sync in
 * one SyncPlan. The bounds on growth and deletion are checked last, since they need the final
 * counts, and can turn the whole plan into a refusal. PlanLines puts a finished plan into words.
 */
#include "exchange/sync_plan.h"

#include <set>

namespace exchange {

namespace {

// The values as a record of the database holds them: what a card's value
// becomes in code page 437 and the fields' widths.
Contact AsRecord(const Contact& card) {
    // The list of changes is dropped, as only the resulting values matter for a comparison.
    std::vector<std::string> changes;
    return ContactOfRecord(FieldsOfContact(card, changes));
}

bool SameField(Field f, const Contact& a, const Contact& b) {
    return SameValue(f, FieldOf(a, f), FieldOf(b, f));
}

SyncStep Step(StepKind kind, const std::string& id, std::size_t record, const std::string& fileName,
              const Contact& values = {}) {
    SyncStep step;
    step.kind = kind;
    step.identity = id;
    step.record = record;
    step.fileName = fileName;
    step.values = values;
    return step;
}

// Good for one call of Plan, which moves plan_ out. The inputs are held by reference and have to
// outlive the object. Steps name a record by its index in records_, so a plan fits only that list
// in that order.
class Planner {
  public:
    Planner(const SyncState& last, const std::vector<SyncRecord>& records,
            const std::vector<VdirCard>& cards, const SyncOptions& options)
        : last_(last), records_(records), cards_(cards), options_(options) {}

    SyncPlan Plan() {
        if (!IndexRecords()) return std::move(plan_);
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            // The names of all cards are taken before anything is planned, so that FreeName cannot
            // give a new card the name of one that stands later in the list.
            cardOf_[cards_[i].uid] = i;
            takenNames_.insert(cards_[i].fileName);
        }
        // Records come first, then cards without a record, then what only the last sync knew; the
        // tests in the later loops keep an identity from being planned again.
        for (std::size_t i = 0; i < records_.size(); ++i) PlanIdentity(records_[i].identity);
        for (const VdirCard& card : cards_) {
            if (!recordOf_.count(card.uid)) PlanIdentity(card.uid);
        }
        for (const auto& [identity, values] : last_) {
            // Gone on both sides: PlanIdentity adds neither a step nor an entry in next, so the
            // identity is forgotten.
            if (!recordOf_.count(identity) && !cardOf_.count(identity)) PlanIdentity(identity);
        }
        CheckBounds();
        return std::move(plan_);
    }

  private:
    bool IndexRecords() {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const std::string& id = records_[i].identity;
            if (id.empty()) {
                plan_.refusal = "record " + std::to_string(i + 1) + " has no identity";
                return false;
            }
            // A failed emplace leaves the first index in place, so the message can name both:
            // indexes 0 and 3 give "records 1 and 4".
            if (!recordOf_.emplace(id, i).second) {
                plan_.refusal = "records " + std::to_string(recordOf_[id] + 1) + " and " +
                                std::to_string(i + 1) + " have one identity";
                return false;
            }
        }
        return true;
    }

    // An identity on one side only is new when the last sync did not know it, and is copied
    // across. When the sync did know it, the other side has deleted it: the deletion is carried
    // over if this side is unchanged, while a change here outweighs it and the lost counterpart is
    // made again.
    void PlanIdentity(const std::string& id) {
        auto base = last_.find(id);
        auto record = recordOf_.find(id);
        auto card = cardOf_.find(id);
        const SyncRecord* r = record == recordOf_.end() ? nullptr : &records_[record->second];
        const VdirCard* c = card == cardOf_.end() ? nullptr : &cards_[card->second];
        if (base == last_.end()) {
            if (r && c) {
                Merge(id, record->second, *c, nullptr);
            } else if (r) {
                NewCard(id, record->second, false);
            } else {
                // Without a base the identity came from a record or a card, so c is set whenever r
                // is not.
                NewRecord(*c, false);
            }
            return;
        }
        const Contact& then = base->second;
        if (r && c) {
            Merge(id, record->second, *c, &then);
        } else if (r) {
            // The base may hold text that a record cannot. It is brought into record form first,
            // or a letter missing from code page 437 would pass for a change in the database and
            // keep the record from being deleted.
            if (ChangedFields(AsRecord(then), r->values).empty()) {
                Delete(StepKind::DeleteRecord, id, record->second, {}, r->values);
            } else {
                NewCard(id, record->second, true);
            }
        } else if (c) {
            if (ChangedFields(then, c->values).empty()) {
                Delete(StepKind::DeleteCard, id, 0, c->fileName, c->values);
            } else {
                NewRecord(*c, true);
            }
        }
    }

    // Both sides hold the identity: each field goes the way it changed since
    // then, the last sync's values; without them (new on both sides) every
    // difference is a conflict.
    void Merge(const std::string& id, std::size_t index, const VdirCard& card,
               const Contact* then) {
        const Contact& record = records_[index].values;
        const Contact cardAsRecord = AsRecord(card.values);
        // Without a last sync this only fills the variable: both sides then count as changed and
        // it is not compared.
        const Contact recordThen = then ? AsRecord(*then) : record;
        Contact forRecord = record, forCard = card.values;
        SyncStep toRecord = Step(StepKind::UpdateRecord, id, index, card.fileName);
        SyncStep toCard = Step(StepKind::UpdateCard, id, index, card.fileName);
        for (Field f : AllFields) {
            const bool inDatabase = then ? !SameField(f, recordThen, record) : true;
            const bool inVdir = then ? !SameField(f, *then, card.values) : true;
            if (!inDatabase && !inVdir) continue;
            // Compared in record form, so a card value that differs only by what the record cannot
            // hold makes no step and stays in forCard as it is.
            if (SameField(f, cardAsRecord, record)) continue;  // both say the same now
            // A side that changed alone wins, and the policy decides only when both did. With
            // telephone 1 at the last sync, 2 in the record and 1 on the card, only inDatabase is
            // true and the card gets 2.
            bool vdirWins = inVdir;
            if (inDatabase && inVdir) {
                vdirWins = options_.policy == ConflictPolicy::VdirWins;
                plan_.conflicts.push_back({id, record.name, f, FieldOf(record, f),
                                           FieldOf(card.values, f), options_.policy});
            }
            if (vdirWins) {
                toRecord.changes.push_back({f, FieldOf(record, f), FieldOf(card.values, f)});
                FieldOf(forRecord, f) = FieldOf(card.values, f);
            } else {
                toCard.changes.push_back({f, FieldOf(card.values, f), FieldOf(record, f)});
                FieldOf(forCard, f) = FieldOf(record, f);
            }
        }
        if (!toRecord.changes.empty()) {
            toRecord.values = std::move(forRecord);
            plan_.steps.push_back(std::move(toRecord));
        }
        if (!toCard.changes.empty()) {
            toCard.values = forCard;
            plan_.steps.push_back(std::move(toCard));
        }
        // The next sync compares against what the card will hold, even where the record can keep
        // only a narrowed form of it. This is the last use of forCard, so it may be moved here but
        // had to be copied into toCard.
        plan_.next[id] = std::move(forCard);
    }

    // The name of a new card: the one its identity gives, unless a card of
    // another UID already has it.
    std::string FreeName(const std::string& id) {
        const std::string name = CardFileName(id);
        std::string free = name;
        // Relies on CardFileName ending in four characters such as ".vcf", which are cut off here
        // and put back after the number.
        const std::string stem = name.substr(0, name.size() - 4);
        // The insert both tests a name and reserves it, so two new cards of one plan cannot share
        // it. If "a.vcf" is taken, "a-2.vcf" is tried, then "a-3.vcf".
        for (int n = 2; !takenNames_.insert(free).second; ++n) {
            free = stem + "-" + std::to_string(n) + ".vcf";
        }
        return free;
    }

    void NewCard(const std::string& id, std::size_t index, bool restored) {
        SyncStep step = Step(StepKind::NewCard, id, index, FreeName(id), records_[index].values);
        step.restored = restored;
        plan_.next[id] = step.values;
        plan_.steps.push_back(std::move(step));
    }

    void NewRecord(const VdirCard& card, bool restored) {
        SyncStep step = Step(StepKind::NewRecord, card.uid, 0, card.fileName, card.values);
        step.restored = restored;
        plan_.next[card.uid] = card.values;
        plan_.steps.push_back(std::move(step));
        ++newRecords_;
    }

    void Delete(StepKind kind, const std::string& id, std::size_t index,
                const std::string& fileName, const Contact& values) {
        plan_.steps.push_back(Step(kind, id, index, fileName, values));
        // CheckBounds relies on these counts, so deletions have to be planned through here.
        ++(kind == StepKind::DeleteRecord ? deletedRecords_ : deletedCards_);
    }

    void CheckBounds() {
        // Subtracting first cannot go below zero, because identities are unique and a record is
        // deleted at most once. 10 records with 2 deleted and 3 new leave 11.
        plan_.recordsAfter = records_.size() - deletedRecords_ + newRecords_;
        if (plan_.recordsAfter > options_.maxRecords) {
            Refuse("the sync would leave " + std::to_string(plan_.recordsAfter) +
                   " records, more than the " + std::to_string(options_.maxRecords) +
                   " the database keeps");
            return;
        }
        // The option lifts the bounds on deletion only; the limit on records above holds
        // regardless.
        if (options_.forceDelete) return;
        // Rounded down: of 5 known identities 2 may go from a side and a third is refused; with
        // only 1 known the bound is 0, so even one deletion is refused.
        const std::size_t bound = last_.size() / 2;
        // An empty side is asked about first, and refuses even a number of deletions that lies
        // within the bound.
        if (deletedRecords_ > 0 && cards_.empty()) {
            Refuse("the vdir holds no cards: deleting all " + std::to_string(deletedRecords_) +
                   " of its records needs --force-delete");
        } else if (deletedCards_ > 0 && records_.empty()) {
            Refuse("the database holds no records: deleting all " + std::to_string(deletedCards_) +
                   " of its cards needs --force-delete");
        } else if (deletedRecords_ > bound || deletedCards_ > bound) {
            // When both counts are over the bound, the message names the records.
            const bool records = deletedRecords_ > bound;
            Refuse("the sync would delete " +
                   std::to_string(records ? deletedRecords_ : deletedCards_) +
                   (records ? " records" : " cards") + ", more than half of the " +
                   std::to_string(last_.size()) + " it knew: that needs --force-delete");
        }
    }

    // Drops everything planned so far and puts the last state back into next, so a refused plan
    // carries no half of a sync. recordsAfter keeps the number that was worked out.
    void Refuse(std::string why) {
        plan_.refusal = std::move(why);
        plan_.steps.clear();
        plan_.conflicts.clear();
        plan_.next = last_;
    }

    const SyncState& last_;
    const std::vector<SyncRecord>& records_;
    const std::vector<VdirCard>& cards_;
    const SyncOptions& options_;
    std::map<std::string, std::size_t> recordOf_, cardOf_;
    std::set<std::string> takenNames_;
    std::size_t newRecords_ = 0, deletedRecords_ = 0, deletedCards_ = 0;
    SyncPlan plan_;
};

std::string Changes(const std::vector<FieldChange>& changes) {
    std::string out;
    for (const FieldChange& c : changes) {
        // The first change follows a colon and the others a semicolon; without changes the text
        // stays empty.
        out += out.empty() ? ": " : "; ";
        out += std::string(FieldLabel(c.field)) + " " + QuotedValue(c.before) + " -> " +
               QuotedValue(c.after);
    }
    return out;
}

std::string StepLine(const SyncStep& s) {
    // A record or card goes by the name it has before the plan changes it.
    std::string_view shown = s.values.name;
    for (const FieldChange& c : s.changes) {
        // An update's values already hold the new name, so the old one is taken from the change.
        if (c.field == Field::Name) shown = c.before;
    }
    const std::string name = QuotedValue(shown);
    const std::string again = s.restored ? " (deleted on the other side, changed here)" : "";
    switch (s.kind) {
        case StepKind::NewRecord:
            return "new record " + name + " from " + s.fileName + again;
        case StepKind::NewCard:
            return "new card " + s.fileName + " for " + name + again;
        case StepKind::UpdateRecord:
            return "record " + name + " changes" + Changes(s.changes);
        case StepKind::UpdateCard:
            return "card " + s.fileName + " changes" + Changes(s.changes);
        case StepKind::DeleteRecord:
            return "record " + name + " is deleted (its card is gone)";
        case StepKind::DeleteCard:
            return "card " + s.fileName + " (" + name + ") is deleted (its record is gone)";
    }
    return {};
}

}  // namespace

SyncPlan PlanSync(const SyncState& last, const std::vector<SyncRecord>& records,
                  const std::vector<VdirCard>& cards, const SyncOptions& options) {
    return Planner(last, records, cards, options).Plan();
}

std::vector<std::string> PlanLines(const SyncPlan& plan) {
    std::vector<std::string> lines;
    // A refusal stands alone, without steps or conflicts.
    if (!plan.refusal.empty()) return {"refused: " + plan.refusal};
    // One pass over the steps for each kind groups the lines, while steps of one kind keep the
    // order in which they were planned.
    for (StepKind kind : {StepKind::NewRecord, StepKind::NewCard, StepKind::UpdateRecord,
                          StepKind::UpdateCard, StepKind::DeleteRecord, StepKind::DeleteCard}) {
        for (const SyncStep& s : plan.steps) {
            if (s.kind == kind) lines.push_back(StepLine(s));
        }
    }
    for (const SyncConflict& c : plan.conflicts) {
        const bool vdir = c.kept == ConflictPolicy::VdirWins;
        lines.push_back("conflict in " + QuotedValue(c.name) + ", " +
                        std::string(FieldLabel(c.field)) + ": the database says " +
                        QuotedValue(c.database) + ", the vdir says " + QuotedValue(c.vdir) + "; " +
                        (vdir ? "the vdir's" : "the database's") + " value is kept");
    }
    if (lines.empty()) lines.push_back("nothing to do");
    return lines;
}

}  // namespace exchange
