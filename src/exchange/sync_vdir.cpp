/*
 * Carries out the card steps of a plan in the vdir, in order, up to the first failure. After each
 * write or removal that succeeds, plan.next is brought in line with the card as it now stands.
 * Where a patched card differs from the values asked for, an extra record step is queued for the
 * caller to apply to the database.
 */
#include "exchange/sync_vdir.h"

#include "exchange/card_patch.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"

namespace exchange {

// The UID goes right after the version line, which WriteVCards must write exactly in this form for
// the search to hit.
std::string NewCardText(const std::string& uid, const Contact& values) {
    std::string text = WriteVCards({values}, VCardVersion::V3);
    const std::string version = "VERSION:3.0\r\n";
    text.insert(text.find(version) + version.size(), vcard::Fold("UID:" + vcard::Escape(uid)));
    return text;
}

namespace {

// The record follows where the card says something else than was asked.
void Follow(const SyncStep& step, const Contact& card, VdirApplied& applied) {
    const std::vector<Field> differ = ChangedFields(step.values, card);
    if (differ.empty() || step.kind == StepKind::DeleteCard) return;
    SyncStep follow;
    follow.kind = StepKind::UpdateRecord;
    follow.identity = step.identity;
    // Still the plan's index, so this step must be applied before record deletions shift the
    // slots.
    follow.record = step.record;
    follow.fileName = step.fileName;
    follow.values = card;
    for (Field f : differ) follow.changes.push_back({f, FieldOf(step.values, f), FieldOf(card, f)});
    applied.recordSteps.push_back(std::move(follow));
}

bool ApplyStep(const Vdir& vdir, const SyncStep& step, SyncPlan& plan, VdirApplied& applied) {
    std::string& error = applied.error;
    switch (step.kind) {
        case StepKind::NewCard: {
            const std::string text = NewCardText(step.identity, step.values);
            if (!vdir.Write(step.fileName, text, false, error, false)) return false;
            // Read back from the text written, so that an unchanged card compares equal to the
            // state at the next sync.
            plan.next[step.identity] = ReadOneCard(text);
            break;
        }
        case StepKind::UpdateCard: {
            std::string text;
            if (!vdir.Read(step.fileName, text, error)) return false;
            const PatchedCard patched = PatchCard(CheckedText(text), step.values);
            if (!vdir.Write(step.fileName, patched.text, true, error, false)) return false;
            plan.next[step.identity] = patched.values;
            Follow(step, patched.values, applied);
            break;
        }
        case StepKind::DeleteCard:
            if (!vdir.Remove(step.fileName, error, false)) return false;
            plan.next.erase(step.identity);
            break;
        // Record steps are left to the database side, which runs after the cards.
        default:
            break;
    }
    return true;
}

}  // namespace

VdirApplied ApplyToVdir(const Vdir& vdir, SyncPlan& plan) {
    VdirApplied applied;
    if (!plan.refusal.empty()) {
        applied.error = plan.refusal;
        return applied;
    }
    bool touched = false;
    for (const SyncStep& step : plan.steps) {
        try {
            // Set before the step is tried, so a failure still flushes the cards done before it.
            touched = true;
            if (!ApplyStep(vdir, step, plan, applied)) break;
        } catch (const InputError& e) {
            applied.error = step.fileName + ": " + e.message;
            break;
        }
    }
    // Every card done is on the disk under its name before the database
    // says the sync is over.
    if (touched) vdir.FlushFolder();
    return applied;
}

}  // namespace exchange
