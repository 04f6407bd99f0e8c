#include "exchange/sync_run.h"

#include <algorithm>
#include <unordered_set>

#include "exchange/sync_state.h"
#include "exchange/sync_vdir.h"
#include "model/database_files.h"
#include "platform/io_errors.h"

namespace exchange {

namespace {

// The cards of the vdir that can stand for a record: a UID that the side
// file cannot keep as an identity is said and its card left out.
bool ListCards(const SyncRequest& request, const Vdir& vdir, std::vector<VdirCard>& cards,
               const SyncSay& say) {
    std::string error;
    if (!vdir.List(cards, error)) {
        say(request.vdir + ": " + error + "; nothing was written");
        return false;
    }
    auto unfit = std::stable_partition(cards.begin(), cards.end(), [](const VdirCard& card) {
        return velt::IsIdentity(card.uid);
    });
    for (auto card = unfit; card != cards.end(); ++card) {
        say(request.vdir + "/" + card->fileName +
            ": its UID is no identity the database can keep (more than 255 characters, a "
            "blank or control character in it, or the name the sync keeps for its vdir); left "
            "out");
    }
    cards.erase(unfit, cards.end());
    return true;
}

std::vector<SyncRecord> RecordsOfTable(const velt::AddressBook& book) {
    std::vector<SyncRecord> records;
    records.reserve(static_cast<std::size_t>(book.RecordCount));
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const velt::AddressRecord& r = *book.RecordTable[slot];
        records.push_back({std::string(r.Side.Uid()), ContactOfRecord(r)});
    }
    return records;
}

// Whether the side file on disk has an entry for every record's identity.
bool IdentitiesOnDisk(const velt::SideFileContents& side, const std::vector<SyncRecord>& records) {
    std::unordered_set<std::string_view> saved;
    for (const velt::SideFileEntry& e : side.entries) saved.insert(e.uid);
    return std::all_of(records.begin(), records.end(),
                       [&](const SyncRecord& r) { return saved.count(r.identity) > 0; });
}

bool TouchesVdir(const SyncPlan& plan) {
    return std::any_of(plan.steps.begin(), plan.steps.end(), [](const SyncStep& s) {
        return s.kind == StepKind::NewCard || s.kind == StepKind::UpdateCard ||
               s.kind == StepKind::DeleteCard;
    });
}

// The record a card makes, as the import makes it, with the card's identity.
velt::AddressRecord RecordOfCard(const std::string& identity, const Contact& card,
                                 std::vector<std::string>* changes = nullptr) {
    Imported in = RecordOfContact(card);
    in.record.Side.Assign(identity, in.record.Side.Lines());
    if (changes) *changes = std::move(in.changes);
    return std::move(in.record);
}

class DatabaseSide {
  public:
    DatabaseSide(velt::AddressBook& book, const SyncSay& say) : book_(book), say_(say) {}

    // Applies the record steps, and gives each record the lines no field
    // holds of its card as the sync leaves it (next); answers whether the
    // table changed.
    bool Apply(const SyncPlan& plan, const std::vector<SyncStep>& follow) {
        for (const SyncStep& s : plan.steps) {
            if (s.kind == StepKind::UpdateRecord) Update(s);
        }
        for (const SyncStep& s : follow) Update(s);
        std::vector<int> gone;
        for (const SyncStep& s : plan.steps) {
            if (s.kind == StepKind::DeleteRecord) gone.push_back(static_cast<int>(s.record) + 1);
        }
        Remove(gone);
        for (const SyncStep& s : plan.steps) {
            if (s.kind == StepKind::NewRecord) Append(s);
        }
        KeepCardLines(plan.next);
        return changed_;
    }

  private:
    void Update(const SyncStep& s) {
        velt::AddressRecord& r = *book_.RecordTable[static_cast<int>(s.record) + 1];
        std::vector<std::string> changes;
        TakeFields(r, FieldsOfContact(s.values, changes));
        changed_ = true;
    }

    void KeepCardLines(const SyncState& next) {
        for (int slot = 1; slot <= book_.RecordCount; ++slot) {
            velt::AddressRecord& r = *book_.RecordTable[slot];
            const std::string identity(r.Side.Uid());
            auto card = next.find(identity);
            if (card == next.end()) continue;
            const velt::AddressRecord fromCard = RecordOfCard(identity, card->second);
            if (fromCard.Side.Block() == r.Side.Block()) continue;
            r.Side = fromCard.Side;
            changed_ = true;
        }
    }

    void Remove(std::vector<int> slots) {
        if (slots.empty()) return;
        std::sort(slots.begin(), slots.end());
        int to = 1;
        for (int from = 1; from <= book_.RecordCount; ++from) {
            if (std::binary_search(slots.begin(), slots.end(), from)) {
                velt::FreeRecord(book_, from);
            } else if (to++ != from) {
                book_.RecordTable[to - 1] = std::move(book_.RecordTable[from]);
            }
        }
        book_.RecordCount = to - 1;
        velt::RenumberPositions(book_);
        changed_ = true;
    }

    void Append(const SyncStep& s) {
        std::vector<std::string> changes;
        velt::AddressRecord r = RecordOfCard(s.identity, s.values, &changes);
        for (const std::string& change : changes) {
            say_(s.fileName + ": " + QuotedValue(s.values.name) + ": " + change);
        }
        r.Position = static_cast<std::uint16_t>(book_.RecordCount + 1);
        r.Tagged = 0;
        velt::AppendRecord(book_, std::move(r));
        changed_ = true;
    }

    velt::AddressBook& book_;
    const SyncSay& say_;
    bool changed_ = false;
};

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The line that ends the report: what was done, counted.
std::string SummaryLine(const SyncRequest& request, const SyncPlan& plan, bool dryRun) {
    std::size_t count[6] = {};
    for (const SyncStep& s : plan.steps) ++count[static_cast<int>(s.kind)];
    const std::string did = dryRun ? "would sync " : "synced ";
    return did + request.dataFile + " with " + request.vdir + ": " +
           Counted(count[0], "new record", "new records") + ", " +
           Counted(count[1], "new card", "new cards") + ", " +
           Counted(count[2], "record updated", "records updated") + ", " +
           Counted(count[3], "card updated", "cards updated") + ", " +
           Counted(count[4], "record deleted", "records deleted") + ", " +
           Counted(count[5], "card deleted", "cards deleted") + ", " +
           Counted(plan.conflicts.size(), "conflict", "conflicts") + " (" +
           std::to_string(plan.recordsAfter) + " records " + (dryRun ? "then" : "now") + ")";
}

bool Written(const SyncRequest& request, platform::IoResult r, const SyncSay& say) {
    if (!r.Failed()) return true;
    say("writing " + request.dataFile + " failed: " + platform::IoErrorText(r.code) +
        "; the database is as it was");
    return false;
}

}  // namespace

namespace {

// What the sync starts from: the vdir and its cards, the side file on disk
// (the last sync's values, the identities saved) and the records.
struct Sides {
    Vdir vdir;
    velt::SyncedVdir folder;
    std::vector<VdirCard> cards;
    std::string sideBytes;
    velt::SideFileContents side;
    std::vector<SyncRecord> records;
};

bool ReadSides(const platform::DosFiles& files, const velt::SettingsRecord& settings,
               const velt::AddressBook& book, const SyncRequest& request, Sides& sides,
               const SyncSay& say) {
    std::string error;
    if (!sides.vdir.Open(request.vdir, error)) {
        say(request.vdir + ": " + error + "; nothing was written");
        return false;
    }
    sides.folder = SyncedVdirOf(sides.vdir);
    if (!ListCards(request, sides.vdir, sides.cards, say)) return false;
    sides.side = velt::ReadSavedSideFile(files, settings, book, sides.sideBytes);
    sides.records = RecordsOfTable(book);
    return true;
}

// The vdir's side, then the database's with the new state: the order that
// lets the next sync finish what a cut one began.
bool Apply(const platform::DosFiles& files, const velt::SettingsRecord& settings,
           velt::AddressBook& book, velt::DatabaseState& db, const SyncRequest& request,
           Sides& sides, SyncPlan& plan, const SyncSay& say) {
    if (SyncStateText(sides.folder, plan.next).size() > velt::SideFileLimit(velt::MaxRecords) / 2) {
        say("refused: the values of the sync would pass the side file's bound. Nothing was "
            "written.");
        return false;
    }
    if (TouchesVdir(plan) && !IdentitiesOnDisk(sides.side, sides.records) &&
        !Written(request, velt::WriteDatabase(files, settings, book, db), say)) {
        return false;
    }
    if (const std::size_t left = sides.vdir.RemoveLeftovers(); left > 0) {
        say(request.vdir + ": removed " + Counted(left, "temporary", "temporaries") +
            " of a sync cut short");
    }
    VdirApplied applied = ApplyToVdir(sides.vdir, plan);
    for (const std::string& line : PlanLines(plan)) {
        if (line != "nothing to do") say(line);
    }
    if (!applied.error.empty()) {
        say(request.vdir + ": " + applied.error +
            "; the cards before it are written, the database is as it was, and the next sync "
            "takes up from there");
        return false;
    }
    DatabaseSide database(book, say);
    const bool changed = database.Apply(plan, applied.recordSteps);
    const std::string next = SyncStateText(sides.folder, plan.next);
    return !(changed || next != sides.side.syncedBlock) ||
           Written(request, velt::WriteDatabaseWithSyncState(files, settings, book, db, next), say);
}

// The last sync's state, when it is this vdir's. One of another vdir is
// said and left out, so that the plan is a first sync's (cards and records
// paired by UID, nothing deleted) and the state it leaves is this vdir's.
// A state that names no vdir (written by a build that kept none) is taken as
// this vdir's, the first that meets it, as its values were made with the
// only vdir that build synced with.
SyncState LastState(const Sides& sides, const SyncRequest& request, const SyncSay& say) {
    const std::optional<velt::SyncedVdir>& last = sides.side.syncedVdir;
    if (!last || *last == sides.folder) return ReadSyncState(sides.side, sides.cards);
    const std::string was = last->path == sides.folder.path
                                ? "another folder of that path, made again since"
                                : last->path;
    say(request.dataFile + " was last synced with " + was + ", not with " + sides.folder.path +
        ": this sync deletes nothing, pairs cards and records by UID, and " +
        (request.dryRun ? "would keep" : "keeps") + " its state for " + sides.folder.path +
        " from now on");
    return {};
}

}  // namespace

bool SyncWithVdir(const platform::DosFiles& files, const velt::SettingsRecord& settings,
                  velt::AddressBook& book, velt::DatabaseState& db, const SyncRequest& request,
                  const SyncSay& say) {
    Sides sides;
    if (!ReadSides(files, settings, book, request, sides, say)) return false;
    SyncOptions options = request.options;
    options.maxRecords = std::min<std::size_t>(options.maxRecords, velt::MaxRecords);
    SyncPlan plan = PlanSync(LastState(sides, request, say), sides.records, sides.cards, options);
    if (!plan.refusal.empty()) {
        say("refused: " + plan.refusal + ". Nothing was written.");
        return false;
    }
    if (request.dryRun) {
        for (const std::string& line : PlanLines(plan)) say(line);
    } else if (!Apply(files, settings, book, db, request, sides, plan, say)) {
        return false;
    }
    say(SummaryLine(request, plan, request.dryRun));
    if (request.dryRun) say("dry run: nothing was written");
    return true;
}

}  // namespace exchange
