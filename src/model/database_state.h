// What the model keeps of an open database between its load and its save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "platform/file_read_write.h"

namespace velt {

// The pair on disk as this process last loaded or saved it (or found it
// missing at the start), the table's fingerprint as it was then, and the
// one-writer lock held on the pair. Each session and each converter run holds
// one; the load, the save, the lock, the change checks and the configuration
// screen's switch to another database change it.
struct DatabaseState {
    struct KnownPair {
        bool known = false;
        std::string host[2];
        platform::FileIdentity identity[2];
    };
    KnownPair knownPair;
    // The side file as this process last read or wrote it beside that pair,
    // and where the last sync's values stand in it (none: syncedSize 0), so
    // that a save of the same file takes them again without reading and
    // checking the whole of it.
    struct KnownSide {
        bool known = false;
        std::string host;
        platform::FileIdentity identity;
        std::size_t syncedAt = 0, syncedSize = 0;
    };
    KnownSide knownSide;
    std::optional<std::uint64_t> savedTable;  // none before the first load
    platform::FileLock lock;
};

}  // namespace velt
