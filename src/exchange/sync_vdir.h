// The vdir's side of a sync plan, applied: new cards written, changed cards
// patched in place, deleted cards removed, each file on its own as vdir
// readers expect, so that a run cut short leaves every card old or new and
// the next plan finds what was done (a new card then stands on both sides
// under one identity, alike, and is paired instead of doubled).
#pragma once

#include <string>
#include <vector>

#include "exchange/sync_plan.h"
#include "exchange/vdir.h"

namespace exchange {

// A new card for the values: vCard 3.0 as the writer writes it, with its UID.
std::string NewCardText(const std::string& uid, const Contact& values);

struct VdirApplied {
    std::string error;  // empty when every step was applied
    // For each card written, what it says now; where that is not what the
    // plan asked (a second telephone comes forward when the first is
    // emptied), the record is to follow it: an UpdateRecord step.
    std::vector<SyncStep> recordSteps;
};

// Applies the plan's NewCard, UpdateCard and DeleteCard steps in order and
// brings plan.next to what the cards say; stops at the first step that
// fails (error says which and why), the steps before it done. Each card is
// flushed before its rename, the folder once after the last. A refused
// plan applies nothing.
VdirApplied ApplyToVdir(const Vdir& vdir, SyncPlan& plan);

}  // namespace exchange
