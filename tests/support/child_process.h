#pragma once
// The one way the tests start a child process: a program with its arguments,
// environment, working folder and standard streams (files or pipes), or a
// function of the test run in a forked copy of it. The child runs in a
// process group of its own (or a session, away from any terminal), every
// signal at its default action, as a shell starts a program; the object
// that started it ends it (SIGTERM, then SIGKILL) and collects it. The
// pseudo-terminal harness starts its programs with the same pieces: the
// exec plan made before the fork, the signals reset, the end decoded.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tunedeck::test_support {

using Environment = std::vector<std::pair<std::string, std::string>>;

// How a program ended: its exit status, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
inline ExitStatus exitedWith(int code) { return ExitStatus{code, std::nullopt}; }
inline ExitStatus killedBy(int signal) { return ExitStatus{std::nullopt, signal}; }
// A status as waitpid gives it.
ExitStatus decodeWaitStatus(int status);

// Everything exec needs, made before the fork: between fork and exec the
// child may only call async-signal-safe functions.
class ExecPlan {
 public:
  ExecPlan(std::vector<std::string> argv, const std::map<std::string, std::string>& environment);
  ExecPlan(ExecPlan&&) = default;
  ExecPlan(const ExecPlan&) = delete;
  ExecPlan& operator=(const ExecPlan&) = delete;
  const char* program() const { return words_.front().c_str(); }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::string> entries_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// In a child before exec: every signal at its default action and none
// blocked, whatever the test runner ignored, as a shell starts a program.
void resetSignals();

// A standard stream of the child: a descriptor of this process (when not -1)
// or a file opened for it, emptied first unless `append`.
struct ChildStream {
  std::string path = "/dev/null";
  int fd = -1;
  bool append = false;
};

struct ChildStart {
  // argv[0] is looked up on the PATH unless it holds a "/".
  std::vector<std::string> argv;
  // Added to this process's environment (an entry replaces one of its
  // name), or with `environmentOnly` the child's whole environment.
  Environment environment;
  bool environmentOnly = false;
  // The working folder; empty for this process's.
  std::filesystem::path folder;
  ChildStream input;
  ChildStream output;
  ChildStream errors;
  // Standard output goes where the errors go (`output` unused).
  bool outputToErrors = false;
  // A session of its own, with no controlling terminal, as from a desktop menu.
  bool ownSession = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts the program; throws when it cannot fork.
  explicit ChildProcess(const ChildStart& start);
  // Runs the program with the environment added to this process's own;
  // `stdoutFd` (if not -1) becomes its standard output, its errors go to
  // the file (appended), as does its output without `stdoutFd`, and it reads
  // `stdinFd` (if not -1, else nothing).
  ChildProcess(const std::vector<std::string>& argv, const Environment& added, int stdoutFd = -1,
               const std::string& stderrPath = "/dev/null", int stdinFd = -1);
  // Runs `body` in a forked copy of this process, which exits with what it returns.
  static ChildProcess forked(const std::function<int()>& body);
  ~ChildProcess() { stop(); }
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), end_(other.end_), peakKilobytes_(other.peakKilobytes_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Its process id while it runs (-1 once collected).
  pid_t pid() const { return pid_; }
  bool running();
  void signal(int number) const;
  // Waits for its end (collecting it): its exit status or the signal that
  // ended it, or nothing when it still runs after the timeout.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  // How it ended, once collected.
  const std::optional<ExitStatus>& end() const { return end_; }
  // Its peak resident memory, once collected.
  long peakKilobytes() const { return peakKilobytes_; }
  // Ends it and its group (SIGTERM, SIGKILL after 2 s) and collects it. A
  // child already collected (by wait or running) is left alone, and so is
  // what it left in its group: that group's id may be someone else's by now.
  void stop();

 private:
  // Collects it if it has ended (without waiting).
  bool collect();
  // Ended: it has ended but is not collected yet, so its id still holds its group.
  enum class State { Running, Ended, Collected };
  State state() const;

  pid_t pid_ = -1;
  std::optional<ExitStatus> end_;
  long peakKilobytes_ = 0;
};

}  // namespace tunedeck::test_support
