// The plan of a two-way sync between the database and a vdir: a three-way
// merge of each identity's values against those of the last sync. The plan
// is data: it can be printed as it stands (a dry run) and applied later.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "exchange/card_patch.h"
#include "exchange/contact.h"
#include "exchange/vdir.h"

namespace exchange {

// Which value stays when both sides changed one field to different values.
// The vdir's by default: its value is the one every other device of the
// user already has (the server passed it on), so keeping it changes one
// place instead of all of them, and it is the card's full value, which the
// database may only hold cut or with "?" for what code page 437 lacks. The
// value that gives way is reported with the other either way.
enum class ConflictPolicy { VdirWins, DatabaseWins };

struct SyncOptions {
    ConflictPolicy policy = ConflictPolicy::VdirWins;
    // Deletes past the bound, or an emptied side, only with this.
    bool forceDelete = false;
    std::size_t maxRecords = 1000;
};

// What the last sync left: for each identity, the values of its card then.
using SyncState = std::map<std::string, Contact>;

// A record of the database as the plan sees it: its identity and its values
// (ContactOfRecord), in the table's order.
struct SyncRecord {
    std::string identity;
    Contact values;
};

enum class StepKind { NewRecord, NewCard, UpdateRecord, UpdateCard, DeleteRecord, DeleteCard };

struct FieldChange {
    Field field;
    std::string before, after;
};

struct SyncStep {
    StepKind kind;
    std::string identity;
    std::size_t record = 0;  // the record's index among the records given (not for NewRecord)
    std::string fileName;    // the card's name in the vdir
    Contact values;          // what the record or the card is to say (new and update)
    std::vector<FieldChange> changes;  // updates: field by field
    bool restored = false;  // deleted on one side but changed on the other, so made again
};

struct SyncConflict {
    std::string identity;
    std::string name;
    Field field;
    std::string database, vdir;
    ConflictPolicy kept;
};

struct SyncPlan {
    std::string refusal;  // empty unless the plan is refused: then nothing may be applied
    std::vector<SyncStep> steps;
    std::vector<SyncConflict> conflicts;
    SyncState next;  // the state once the plan is applied
    std::size_t recordsAfter = 0;
};

// The plan for the records and the cards (VdirCard::uid is a card's
// identity) against the last sync's state. A card new to the state becomes
// a record, a record new to it a card (named from its identity); a field
// changed on one side only goes to the other; the same field changed on
// both is a conflict that the policy settles; a card or record gone since
// the last sync is deleted on the other side unless that side changed it
// (then it is made again). Refused, with the count: more deletes on one side
// than half the identities of the last sync, or any delete when one side
// holds nothing, without forceDelete; more records than maxRecords after the
// plan; records without an identity or sharing one.
SyncPlan PlanSync(const SyncState& last, const std::vector<SyncRecord>& records,
                  const std::vector<VdirCard>& cards, const SyncOptions& options = {});

// The plan for a dry run, a line to each new, changed, deleted or
// conflicting thing, values quoted as the cards and the records give them.
std::vector<std::string> PlanLines(const SyncPlan& plan);

}  // namespace exchange
