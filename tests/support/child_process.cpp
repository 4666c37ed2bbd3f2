#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

extern char** environ;

namespace tunedeck::test_support {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Everything exec needs, made before the fork: between fork and exec the
// child calls only what is safe there.
struct ExecPlan {
  std::vector<std::string> words;
  std::vector<std::string> entries;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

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
  ExecPlan plan;
  plan.words = start.argv;
  for (const auto& [name, value] : merged) plan.entries.push_back(name + "=" + value);
  for (std::string& word : plan.words) plan.argv.push_back(word.data());
  plan.argv.push_back(nullptr);
  for (std::string& entry : plan.entries) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  return plan;
}

// In the child: the stream on `target`, from its descriptor or its file.
void attach(const ChildStream& stream, int target, int flags) {
  const int fd = stream.fd >= 0 ? stream.fd : ::open(stream.path.c_str(), flags, 0644);
  if (fd < 0) ::_exit(126);
  if (fd != target) ::dup2(fd, target);
}

int writeFlags(const ChildStream& stream) {
  return O_WRONLY | O_CREAT | (stream.append ? O_APPEND : O_TRUNC);
}

// In the child: every signal at its default action and none blocked, as a
// shell starts a program; a group (or session) of its own, so that ending
// it ends whatever it started.
void detach(bool ownSession) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
  if (ownSession) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
}

pty::ExitStatus statusOf(int status) {
  return WIFSIGNALED(status) ? pty::killedBy(WTERMSIG(status)) : pty::exitedWith(WEXITSTATUS(status));
}

}  // namespace

ChildProcess::ChildProcess(const ChildStart& start) {
  ExecPlan plan = planOf(start);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    detach(start.ownSession);
    if (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0) ::_exit(126);
    attach(start.input, STDIN_FILENO, O_RDONLY);
    attach(start.errors, STDERR_FILENO, writeFlags(start.errors));
    if (start.outputToErrors) {
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
    } else {
      attach(start.output, STDOUT_FILENO, writeFlags(start.output));
    }
    ::execvpe(plan.argv[0], plan.argv.data(), plan.envp.data());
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
    stop();
    pid_ = std::exchange(other.pid_, -1);
    end_ = std::move(other.end_);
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
    end_ = statusOf(status);
    peakKilobytes_ = usage.ru_maxrss;
  }
  pid_ = -1;
  return true;
}

bool ChildProcess::running() { return !collect(); }

void ChildProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::optional<pty::ExitStatus> ChildProcess::wait(milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (!collect()) {
    if (Clock::now() >= until) return std::nullopt;
    ::usleep(2000);
  }
  return end_;
}

void ChildProcess::stop() {
  if (pid_ < 0) return;
  const pid_t group = pid_;
  ::kill(-group, SIGTERM);
  ::kill(group, SIGTERM);
  if (!wait(milliseconds(2000))) {
    ::kill(-group, SIGKILL);
    ::kill(group, SIGKILL);
    while (!collect()) ::usleep(2000);
  }
  // What it started may outlive it for a moment; the group is ended too.
  ::kill(-group, SIGKILL);
}

}  // namespace tunedeck::test_support
