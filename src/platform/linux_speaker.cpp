/*
 * Plays tones by setting the console's tone generator and sleeping for each one's length, so the
 * caller is blocked until the last has sounded. Without a console descriptor, alerts go to the
 * terminal's bell. The descriptor is also kept in a global, where a signal handler can reach it.
 */
#include "platform/linux_speaker.h"

#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>

#include "platform/linux_terminal.h"

namespace platform {
namespace {

// The PC's programmable interval timer, which the console's tone divisor
// counts in.
constexpr unsigned long kTimerHz = 1193180;

volatile sig_atomic_t g_toneFd = -1;

void SleepMs(unsigned ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // The deadline is absolute, so a sleep cut short by a signal resumes without lengthening the
    // tone.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

int ConsoleToneDevice(int fd) {
    int mode = 0;
    if (ioctl(fd, KDGETMODE, &mode) != 0) return -1;
    if (ioctl(fd, KIOCSOUND, 0) != 0) return -1;
    return fd;
}

std::vector<Tone> JoinTones(std::span<const Tone> tones) {
    std::vector<Tone> joined;
    for (const Tone& t : tones) {
        // Dropped before the comparison, so equal tones on either side of an empty one still join.
        if (t.ms == 0) continue;
        if (!joined.empty() && joined.back().hz == t.hz) {
            joined.back().ms += t.ms;
        } else {
            joined.push_back(t);
        }
    }
    return joined;
}

LinuxSpeaker::LinuxSpeaker(LinuxTerminal* terminal, int consoleFd)
    : terminal_(terminal), consoleFd_(consoleFd) {
    if (consoleFd_ >= 0) g_toneFd = consoleFd_;
}

LinuxSpeaker::~LinuxSpeaker() {
    if (consoleFd_ >= 0) {
        ioctl(consoleFd_, KIOCSOUND, 0);
        if (g_toneFd == consoleFd_) g_toneFd = -1;
    }
}

void LinuxSpeaker::Play(std::span<const Tone> tones, bool alert) {
    if (consoleFd_ < 0) {
        if (alert && terminal_) terminal_->Bell();
        return;
    }
    for (const Tone& t : JoinTones(tones)) {
        // 440 Hz gives 1193180 / 440 = 2711; 0 Hz gives divisor 0, a timed rest.
        const unsigned long divisor = t.hz > 0 ? kTimerHz / t.hz : 0;
        ioctl(consoleFd_, KIOCSOUND, divisor);
        SleepMs(t.ms);
    }
    ioctl(consoleFd_, KIOCSOUND, 0);
}

void SilenceSpeakerFromSignal() {
    // Read once, so the test and the ioctl use the same value.
    const int fd = g_toneFd;
    if (fd >= 0) ioctl(fd, KIOCSOUND, 0);
}

}  // namespace platform
