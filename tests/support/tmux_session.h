// A program running in a detached tmux session, for tests that need a real
// terminal: keys go in through send-keys, the screen comes out through
// capture-pane. Each session has its own tmux server (its own -L socket), which
// the destructor ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velt::test {

class TmuxSession {
  public:
    struct Options {
        int width = 80;
        int height = 25;
        // TERM inside the session (tmux's default-terminal): "screen" has 8
        // colours, "tmux-256color" 256.
        std::string term = "screen";
        // NAME=VALUE pairs for the command's environment.
        std::vector<std::string> environment;
    };

    // Starts `command` (run by sh -c) in `directory`. The pane stays after the
    // command ends, so that its exit status and last screen can be read.
    TmuxSession(const std::string& command, const std::string& directory);
    TmuxSession(const std::string& command, const std::string& directory, const Options& options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux's names ("F1", "M-x", "Up", "BTab", "C-Left", "Escape",
    // "Enter", "C-z") or as single characters.
    void SendKeys(const std::vector<std::string>& keys);
    // Text typed as it stands (send-keys -l), UTF-8 included.
    void SendLiteral(const std::string& text);

    // The visible screen as text, one line per row; escapes: with the colour
    // and attribute sequences (capture-pane -e); history: the lines scrolled
    // off the top before it.
    std::string Capture(bool escapes = false, bool history = false);

    // Polls the screen until it shows `text`; false when timeoutMs passes first.
    bool WaitFor(const std::string& text, int timeoutMs = 10000);
    // Polls a tmux format (display-message -p) until it gives `value`.
    bool WaitForFormat(const std::string& format, const std::string& value, int timeoutMs = 10000);

    // A tmux format of the pane, such as "#{alternate_on}" or "#{pane_pid}".
    std::string Format(const std::string& format);

    bool Dead();
    // Waits for the command to end; its exit status, or 128 + the signal that
    // ended it, as a shell reports it. Nothing when it is still running.
    std::optional<int> WaitForExit(int timeoutMs = 10000);

    void Resize(int width, int height);

    const std::string& Socket() const { return socket_; }
    const std::string& Target() const { return target_; }

    // Runs tmux on this session's server with the arguments; its standard
    // output. status, when given, receives the exit status.
    std::string Tmux(const std::vector<std::string>& args, int* status = nullptr);

  private:
    std::string socket_;
    std::string socketPath_;
    std::string target_ = "velt";
};

}  // namespace velt::test
