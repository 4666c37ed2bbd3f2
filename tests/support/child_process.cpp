#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace tunedeck::test_support {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Starts from the inherited environment unless environmentOnly is set, then lets the given values
// replace inherited ones. Entries split at the first equals sign, so A=b=c gives A the value b=c.
ExecPlan planOf(const ChildStart& start) {
  std::map<std::string, std::string> merged;
  if (!start.environmentOnly) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : start.environment) merged[name] = value;
  return ExecPlan(start.argv, merged);
}

// In the child: the stream on `target`, from its descriptor or its file.
void attach(const ChildStream& stream, int target, int flags) {
  const int fd = stream.fd >= 0 ? stream.fd : ::open(stream.path.c_str(), flags, 0644);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed a second time.
  if (fd < 0) ::_exit(126);
  if (fd != target) ::dup2(fd, target);
}

int writeFlags(const ChildStream& stream) { return O_WRONLY | O_CREAT | (stream.append ? O_APPEND : O_TRUNC); }

// In the child: the signals reset, and a group (or session) of its own, so
// that ending it ends whatever it started.
void detach(bool ownSession) {
  resetSignals();
  // Either call makes the child's pid its group id as well, which is what lets stop() signal the
  // group as -pid.
  if (ownSession) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.code) return out << "exit status " << *status.code;
  if (status.signal) return out << "signal " << *status.signal << " (" << strsignal(*status.signal) << ")";
  return out << "no status";
}

ExitStatus decodeWaitStatus(int status) {
  // Expects the status of a child that has ended: anything not ended by a signal is read as an
  // exit.
  return WIFSIGNALED(status) ? killedBy(WTERMSIG(status)) : exitedWith(WEXITSTATUS(status));
}

// argv_ and envp_ point into the strings of words_ and entries_, so the pointers are taken only
// once each vector is complete; growing it later could move the strings.
ExecPlan::ExecPlan(std::vector<std::string> argv, const std::map<std::string, std::string>& environment)
    : words_(std::move(argv)) {
  for (const auto& [name, value] : environment) entries_.push_back(name + "=" + value);
  for (std::string& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  for (std::string& entry : entries_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
}

void resetSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // An exec keeps ignored signals ignored, so they are set back to default here. The calls for
  // SIGKILL and SIGSTOP fail harmlessly.
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
}

ChildProcess::ChildProcess(const ChildStart& start) {
  // Built before the fork because it allocates: in a child forked from a threaded process, the
  // allocator's lock could be held by a thread that no longer exists.
  const ExecPlan plan = planOf(start);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    detach(start.ownSession);
    // Comes before the streams, so relative stream paths are resolved in the new folder.
    if (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0) ::_exit(126);
    attach(start.input, STDIN_FILENO, O_RDONLY);
    // Standard error is attached first because standard output may be made a duplicate of it.
    attach(start.errors, STDERR_FILENO, writeFlags(start.errors));
    if (start.outputToErrors) {
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
    } else {
      attach(start.output, STDOUT_FILENO, writeFlags(start.output));
    }
    ::execvpe(plan.program(), plan.argv(), plan.envp());
    ::_exit(127);
  }
  pid_ = pid;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& added, int stdoutFd,
                           const std::string& stderrPath, int stdinFd)
    : ChildProcess([&] {
        ChildStart start;
        start.argv = argv;
        start.environment = added;
        start.input.fd = stdinFd;
        start.output.fd = stdoutFd;
        start.outputToErrors = stdoutFd < 0;
        start.errors = {stderrPath, -1, true};
        return start;
      }()) {}

// The child runs the body in a group of its own and its return value becomes the exit status.
ChildProcess ChildProcess::forked(const std::function<int()>& body) {
  ChildProcess child;
  child.pid_ = ::fork();
  if (child.pid_ < 0) throw std::runtime_error("fork failed");
  if (child.pid_ == 0) {
    ::setpgid(0, 0);
    ::_exit(body());
  }
  return child;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Ends the child held so far before its pid is overwritten, as nothing could collect it
    // afterwards.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    end_ = other.end_;
    peakKilobytes_ = other.peakKilobytes_;
  }
  return *this;
}

bool ChildProcess::collect() {
  if (pid_ < 0) return true;
  int status = 0;
  rusage usage{};
  const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
  if (done == 0) return false;
  if (done == pid_) {
    end_ = decodeWaitStatus(status);
    peakKilobytes_ = usage.ru_maxrss;
  }
  // Also reached when wait4 fails, leaving end_ as it was, so polling loops finish. Clearing the
  // pid keeps later signals from hitting a process that reuses the number.
  pid_ = -1;
  return true;
}

ChildProcess::State ChildProcess::state() const {
  if (pid_ < 0) return State::Collected;
  siginfo_t info{};
  // WNOWAIT: it stays a zombie, and its id (its group's id) stays taken.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD ? State::Collected : State::Running;
  return info.si_pid == pid_ ? State::Ended : State::Running;
}

bool ChildProcess::running() { return !collect(); }

void ChildProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::optional<ExitStatus> ChildProcess::wait(milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (!collect()) {
    // Tested after collect(), so even a zero timeout checks the child once.
    if (Clock::now() >= until) return std::nullopt;
    ::usleep(2000);
  }
  return end_;
}

// The group's id is the child's own id, which no other process can take
// until the child is collected: the group is signalled only before that.
// Once collected, the id may be given to a process that is not ours, and
// whatever the child left in its group is out of reach.
void ChildProcess::stop() {
  if (pid_ < 0) return;
  const pid_t group = pid_;
  ::kill(-group, SIGTERM);
  ::kill(group, SIGTERM);
  const auto until = Clock::now() + milliseconds(2000);
  while (state() == State::Running && Clock::now() < until) ::usleep(2000);
  if (state() == State::Running) {
    ::kill(-group, SIGKILL);
    ::kill(group, SIGKILL);
    while (state() == State::Running) ::usleep(2000);
  }
  // What it started may outlive it for a moment; the group is ended too,
  // while its id is still the child's (collected by the system already, as
  // where SIGCHLD is ignored, it is not).
  if (state() == State::Ended) ::kill(-group, SIGKILL);
  while (!collect()) ::usleep(2000);
}

}  // namespace tunedeck::test_support
