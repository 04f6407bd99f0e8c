/*
 * Holds one process-wide state that decides when a file step is to fail, when a signal or
 * simulated power cut follows a rename, and where steps are noted. The public functions set that
 * state; the ones in internal read it and advance its counters as file work goes on. Nothing is
 * locked, so both sides must run on one thread.
 */
#include "platform/file_faults.h"

#include <signal.h>

#include "platform/file_steps.h"

namespace platform {
namespace {

bool flushToDisk = true;

struct PendingFault {
    FileStep step;
    int nth;
    int error;
};

struct FaultState {
    std::vector<PendingFault> pending;
    // Indexed by the value of FileStep, which must stay below 8.
    int counts[8] = {};
    int powerCutAfterRename = 0;
    int renamesSinceCut = 0;
    int signalAfterRename = 0;
    int signalToRaise = 0;
    int renamesSinceSignal = 0;
    // Not owned: the list must outlive its use here.
    std::vector<std::string>* trace = nullptr;
};

FaultState faults;

}  // namespace

namespace internal {

// Counts the step and answers the errno it is to fail with, or 0.
int FaultFor(FileStep step) {
    if (faults.pending.empty()) return 0;
    int n = ++faults.counts[static_cast<int>(step)];
    for (const PendingFault& f : faults.pending) {
        // Counts only grow, so a fault fires once though it stays in the list.
        if (f.step == step && f.nth == n) return f.error;
    }
    return 0;
}

void Trace(std::string_view what, const std::string& path, const std::string& to) {
    if (!faults.trace) return;
    std::string line(what);
    line += ' ';
    line += path;
    if (!to.empty()) line += " " + to;
    faults.trace->push_back(line);
}

void AfterRename() {
    if (faults.signalAfterRename != 0 && ++faults.renamesSinceSignal == faults.signalAfterRename) {
        faults.signalAfterRename = 0;
        ::raise(faults.signalToRaise);
    }
    if (faults.powerCutAfterRename == 0) return;
    if (++faults.renamesSinceCut == faults.powerCutAfterRename) {
        // Disarmed before the throw, so that renames made after the catch go through.
        faults.powerCutAfterRename = 0;
        throw SimulatedPowerCut{};
    }
}

}  // namespace internal

void SetFlushToDisk(bool on) {
    flushToDisk = on;
}
bool FlushToDisk() {
    return flushToDisk;
}

void InjectFileFault(FileStep step, int nth, int error) {
    if (faults.pending.empty()) {
        for (int& c : faults.counts) c = 0;
    }
    // Stored as an absolute count: with 2 writes counted, nth 1 becomes 3.
    faults.pending.push_back({step, nth + faults.counts[static_cast<int>(step)], error});
}

void CutPowerAfterRename(int nth) {
    faults.powerCutAfterRename = nth;
    faults.renamesSinceCut = 0;
}

void RaiseAfterRename(int nth, int signal) {
    faults.signalAfterRename = nth;
    faults.signalToRaise = signal;
    faults.renamesSinceSignal = 0;
}

void TraceFileSteps(std::vector<std::string>* trace) {
    faults.trace = trace;
}

void ClearFileFaults() {
    // Also drops the trace, but leaves flushToDisk as set.
    faults = FaultState{};
}

}  // namespace platform
