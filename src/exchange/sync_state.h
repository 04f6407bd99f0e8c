// What the last sync left, kept in the side file beside the database: the
// vdir it was made with and each identity's values as its card said them then.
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
std::string SyncStateText(const velt::SyncedVdir& vdir, const SyncState& state);

// The open vdir as the side file names it. Its real path and inode together
// tell it: every spelling of the folder (relative, with "..", through a link)
// gives both alike, and a folder made again under that path has another
// inode. The device is left out, as its number is not steady from one boot to
// the next on every filesystem (a btrfs subvolume, NFS); a folder moved
// elsewhere is another vdir, which costs only a sync that deletes nothing.
velt::SyncedVdir SyncedVdirOf(const Vdir& vdir);

// The state that the side file's synced entries hold. A value kept as its
// beginning and digest is the card's own value again where the card of that
// identity still has it (so it is no change).
SyncState ReadSyncState(const velt::SideFileContents& side, const std::vector<VdirCard>& cards);

}  // namespace exchange
