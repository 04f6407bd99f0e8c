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
#include <vector>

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

    // Types the bytes and waits until all of them have reached the program's
    // side, unread, so that what the program makes of them can be taken
    // without waiting for a key that never comes.
    void TypeArrived(std::string_view bytes) {
        Type(bytes);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int queued = 0; ioctl(slave_, FIONREAD, &queued) == 0 &&
                             static_cast<std::size_t>(queued) < bytes.size();) {
            if (std::chrono::steady_clock::now() >= end) {
                throw std::runtime_error("the typed bytes never came through");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

    // From now on the terminal answers a question: each time `question` is
    // written to it, `answer` is typed back, in the order the questions came.
    void Answer(std::string question, std::string answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back({std::move(question), std::move(answer)});
    }

    // What stock xterm answers to the questions of the program's start: it
    // knows the private modes, reset; it has colour 255; its attributes last.
    void AnswerAsXterm() {
        for (const char* mode : {"1003", "1036", "1039"}) {
            Answer(std::string("\033[?") + mode + "$p", std::string("\033[?") + mode + ";2$y");
        }
        Answer("\033]4;255;?\033\\", "\033]4;255;rgb:eeee/eeee/eeee\033\\");
        Answer("\033[c", "\033[?64;1;2;6;9;15;18;21;22c");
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
                AnswerQuestions(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    struct Rule {
        std::string question;
        std::string answer;
    };

    // The earliest question in what came is answered first; the end of the
    // output is kept for a question that the next read completes.
    void AnswerQuestions(std::string_view bytes) {
        if (answers_.empty()) return;
        unanswered_.append(bytes);
        for (;;) {
            const Rule* first = nullptr;
            std::size_t at = std::string::npos;
            for (const Rule& rule : answers_) {
                const std::size_t found = unanswered_.find(rule.question);
                if (found < at) {
                    at = found;
                    first = &rule;
                }
            }
            if (!first) break;
            Type(first->answer);
            unanswered_.erase(0, at + first->question.size());
        }
        if (unanswered_.size() > 64) unanswered_.erase(0, unanswered_.size() - 64);
    }

    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
    std::vector<Rule> answers_;
    std::string unanswered_;
    std::atomic<bool> stop_{false};
};

}  // namespace platform::test
