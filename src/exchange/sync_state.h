// What the last sync left, kept in the side file beside the database: each
// identity's values as its card said them then.
#pragma once

#include <string>
#include <vector>

#include "exchange/sync_plan.h"
#include "exchange/vdir.h"
#include "model/side_file.h"

namespace exchange {

// The state as the side file's synced entries. A value longer than
// LongestKeptValue bytes is kept as its first characters (more than any
// field of a record holds) and a digest of the whole, so that the file stays
// within its bound and still tells whether the card changed it.
constexpr std::size_t LongestKeptValue = 1024;
std::string SyncStateText(const SyncState& state);

// The state that the side file's synced entries hold. A value kept as its
// beginning and digest is the card's own value again where the card of that
// identity still has it (so it is no change).
SyncState ReadSyncState(const velt::SideFileContents& side, const std::vector<VdirCard>& cards);

}  // namespace exchange
