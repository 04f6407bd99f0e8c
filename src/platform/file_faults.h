// The seams that tests and benchmarks turn in the file layer: flushing to
// the disk, chosen steps made to fail, a power cut or a signal after a rename,
// and a trace of what was renamed, copied and removed.
#pragma once

#include <string>
#include <vector>

#include "platform/io_errors.h"

namespace platform {

// Flushing to the disk (fsync) is on unless a benchmark turns it off.
void SetFlushToDisk(bool on);
bool FlushToDisk();

// The fault seam: the nth step of that kind from now fails with the errno.
// Steps are counted per whole-file operation (one write of a file's contents
// is one Write however many system calls it takes).
void InjectFileFault(FileStep step, int nth, int error);
// Thrown after the nth rename from now, as if the power went at that moment.
struct SimulatedPowerCut {};
void CutPowerAfterRename(int nth);
// Raises the signal in this process right after the nth rename from now.
void RaiseAfterRename(int nth, int signal);
// Notes each completed rename ("rename FROM TO"), copy into a file ("copy
// PATH") and removal of a file that was there ("remove PATH") in the list,
// until it is null. Flushes are not noted: a test sees them at the system.
void TraceFileSteps(std::vector<std::string>* trace);
void ClearFileFaults();

}  // namespace platform
