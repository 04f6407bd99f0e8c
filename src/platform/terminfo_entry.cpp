/*
 * Owns one terminfo entry: Load frees the old one first, so a failed load leaves none, and keeps
 * the cur_term that setupterm has just set.
 */
#include "platform/terminfo_entry.h"

#include <curses.h>
#include <term.h>

namespace platform {

TerminfoEntry::~TerminfoEntry() {
    Free();
}

bool TerminfoEntry::Load(const char* type, int fd) {
    Free();
    int error = 0;
    if (setupterm(type, fd, &error) != OK) return false;
    entry_ = cur_term;
    return true;
}

void TerminfoEntry::Select() const {
    if (entry_ && cur_term != entry_) set_curterm(entry_);
}

void TerminfoEntry::Free() {
    if (!entry_) return;
    del_curterm(entry_);
    entry_ = nullptr;
}

}  // namespace platform
