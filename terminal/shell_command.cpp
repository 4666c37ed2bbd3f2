/*
 * Runs one command line through a shell in a child process and waits until it ends.
 * runShellCommand prepares an environment with the helper directory first in PATH, and spawn
 * attributes that give the child default signal actions and an empty mask. CallerSignals surrounds
 * both spawn and wait, so this process survives a Ctrl-C meant for the command. The result tells
 * only whether the shell could be started; the command's own exit status is not passed on.
 */
#include "terminal/shell_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/program_paths.h"

extern char** environ;

namespace tunedeck {
namespace {

// The dispositions the command gets back: a caught signal is reset by exec
// anyway, but an ignored one would stay ignored.
constexpr std::array kResetSignals{SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE, SIGTSTP, SIGTTIN,
                                   SIGTTOU, SIGCHLD, SIGCONT, SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2};

std::vector<std::string> commandEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    // The = is part of the comparison, so a variable whose name merely begins with PATH is kept.
    if (std::strncmp(*entry, "PATH=", 5) != 0) entries.emplace_back(*entry);
  }
  entries.push_back("PATH=" + commandSearchPath(std::getenv("PATH")));
  return entries;
}

// Restores the caller's signal state when the wait is over, however it ends.
class CallerSignals {
 public:
  CallerSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    // Saves the old mask, since SIGCHLD may already have been blocked by the caller.
    sigprocmask(SIG_BLOCK, &child, &mask_);
  }
  ~CallerSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  CallerSignals(const CallerSignals&) = delete;
  CallerSignals& operator=(const CallerSignals&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  sigset_t mask_{};
};

}  // namespace

std::string commandSearchPath(const char* inheritedPath) {
  // An empty PATH is treated like a missing one: a trailing colon would make the shell search the
  // current directory.
  const std::string inherited = inheritedPath && *inheritedPath ? inheritedPath : "/usr/local/bin:/usr/bin:/bin";
  return helperCommandDirectory().string() + ":" + inherited;
}

ErrorKind shellStartError(int spawnResult) {
  // No memory or no free process slot: the shell had no room to start in.
  return spawnResult == ENOMEM || spawnResult == EAGAIN ? ErrorKind::OutOfMemory : ErrorKind::IllegalFunctionCall;
}

std::optional<ErrorKind> runShellCommand(const std::string& line, const char* shell) {
  std::vector<std::string> environment = commandEnvironment();
  std::vector<char*> envp;
  // envp points into these strings, so environment must not change or go away before the spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name = "sh";
  std::string option = "-c";
  std::string command = line;
  std::array<char*, 4> argv{name.data(), option.data(), command.data(), nullptr};

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return ErrorKind::OutOfMemory;
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kResetSignals) sigaddset(&defaults, signal);
  // The child would otherwise inherit the blocked SIGCHLD from CallerSignals.
  sigset_t emptyMask;
  sigemptyset(&emptyMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &emptyMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::optional<ErrorKind> error;
  {
    // Must come before the spawn, or a Ctrl-C just after the child starts could end this process.
    const CallerSignals callerSignals;
    pid_t child = 0;
    const int started = posix_spawn(&child, shell, nullptr, &attributes, argv.data(), envp.data());
    if (started != 0) {
      // posix_spawn returns the error number itself; errno is not consulted.
      error = shellStartError(started);
    } else {
      int status = 0;
      // Only an interrupted wait is repeated. The status is collected to reap the child and is not
      // examined.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace tunedeck
