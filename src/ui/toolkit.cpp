/*
 * Binds a toolkit to a machine that must outlive it, since the pause hook also refers to it.
 */
#include "ui/toolkit.h"

#include <chrono>
#include <thread>

namespace ui {

Toolkit::Toolkit(platform::Machine& m) : machine(m) {
    Menu_FatalPause = [&m](int milliseconds) {
        if (m.terminal) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

}  // namespace ui
