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

    // Everything the terminal received since the last call, once nothing more
    // has come for quietMs.
    std::string TakeOutput(int quietMs = 60) {
        std::size_t size = Size();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
            const std::size_t now = Size();
            if (now == size) break;
            size = now;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        out.swap(output_);
        return out;
    }

    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

  private:
    std::size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_.size();
    }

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
