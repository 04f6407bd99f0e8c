// A pseudo-terminal for tests of the terminal backend and the keyboard: the
// code under test opens ncurses on the slave side; the test types into the
// master side and reads back what was sent to the terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace platform::test {

class Pty {
  public:
    explicit Pty(int columns = 80, int rows = 25) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // ncurses writes whole screens; someone must read them or it blocks.
        reader_ = std::thread([this] { ReadLoop(); });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Slave() const { return slave_; }

    void Type(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("write to pty failed");
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Everything the terminal received since the last call. The code under
    // test has written it by the time this is called; a mark written after it
    // on the same side comes out behind it, so its arrival shows that all of
    // it has come through, without waiting for a pause in the output.
    std::string TakeOutput() {
        static constexpr std::string_view Mark = "\033P~pty-harness-mark~\033\\";
        for (std::string_view left = Mark; !left.empty();) {
            const ssize_t n = write(slave_, left.data(), left.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("write of the mark failed");
            }
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const std::size_t at = output_.find(Mark);
                if (at != std::string::npos) {
                    std::string out = output_.substr(0, at);
                    output_.erase(0, at + Mark.size());
                    return out;
                }
            }
            if (std::chrono::steady_clock::now() >= end) {
                throw std::runtime_error("the terminal output never came through");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

  private:
    void ReadLoop() {
        char buffer[4096];
        while (!stop_) {
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
    std::atomic<bool> stop_{false};
};

}  // namespace platform::test
