#pragma once
// Test support: runs a program on a pseudo-terminal as an interactive shell
// would (its own process group in the foreground, so Ctrl-Z can stop it), and
// lets a test type at it, read what it draws and see how it ended.

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunedeck {

class PtySession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::vector<std::string> environment;  // extra NAME=value entries
  };
  PtySession(const std::string& program, const std::vector<std::string>& arguments, Options options);
  PtySession(const std::string& program, const std::vector<std::string>& arguments)
      : PtySession(program, arguments, Options{}) {}
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads output until it contains the text after `from` (an offset into
  // output()), or the time is up. Returns whether the text came.
  bool readUntil(std::string_view text, std::size_t from = 0,
                 std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
  // Reads output until the condition on all output so far holds, or the time is up.
  bool readUntilShown(const std::function<bool(const std::string& output)>& shown,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
  void type(std::string_view bytes);
  void sendSignal(int signal);
  void resize(int rows, int columns);

  // Waits until the program stops (Ctrl-Z) or ends; returns its wait status.
  std::optional<int> waitForStop(std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
  std::optional<int> waitForEnd(std::chrono::milliseconds patience = std::chrono::milliseconds(5000));

  const std::string& output() const { return output_; }
  // The terminal's modes as they were before the program started, and now.
  const termios& originalModes() const { return original_; }
  termios currentModes() const;

 private:
  enum class Report : char { Stopped = 'S', Ended = 'E' };
  std::optional<int> waitFor(Report wanted, std::chrono::milliseconds patience);
  void drainOutput(std::chrono::milliseconds quiet);

  int master_ = -1;
  int slave_ = -1;
  int reports_ = -1;  // what the session leader reports: the program's pid, stops and end
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  termios original_{};
  std::string output_;
};

// Whether the modes a program left behind equal the ones it found.
bool sameModes(const termios& a, const termios& b);

}  // namespace tunedeck
