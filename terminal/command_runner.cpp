#include "terminal/command_runner.h"

#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/command_start.h"

namespace tunedeck {
namespace {

// How long a command that was told to end may take before it is killed.
constexpr int kEndPatienceSteps = 300;
constexpr timespec kEndPatienceStep{0, 10'000'000};  // 10 ms, so 3 s in all

// The running command's process id, which is its process group's too; 0
// when none runs. A global, as the signal handlers must reach it.
volatile std::sig_atomic_t runningCommand = 0;
// Whether it has the terminal's foreground.
volatile std::sig_atomic_t commandHasTerminal = 0;

// Makes the group the terminal's foreground; a background caller may, with
// SIGTTOU ignored meanwhile. Async-signal-safe.
void giveTerminalTo(pid_t group) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &old);
  ::tcsetpgrp(STDIN_FILENO, group);
  ::sigaction(SIGTTOU, &old, nullptr);
}

// Ctrl-Z in the command stopped it: the program's job stops with it, and on
// fg all go on.
void stopWithTheCommand(pid_t child) {
  giveTerminalTo(::getpgrp());
  struct sigaction stopping {};
  struct sigaction old {};
  stopping.sa_handler = SIG_DFL;
  sigemptyset(&stopping.sa_mask);
  ::sigaction(SIGTSTP, &stopping, &old);
  ::kill(0, SIGTSTP);
  ::sigaction(SIGTSTP, &old, nullptr);
  giveTerminalTo(child);
  ::kill(-child, SIGCONT);
}

void waitForCommand(pid_t child) {
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!WIFSTOPPED(status)) return;
    const int why = WSTOPSIG(status);
    // Stopped from outside (SIGSTOP): whoever stopped it continues it.
    if (commandHasTerminal && (why == SIGTSTP || why == SIGTTIN || why == SIGTTOU)) stopWithTheCommand(child);
  }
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

std::optional<ErrorKind> runCommandLine(const std::string& line, const char* interpreter) {
  CommandStart start(line);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return ErrorKind::OutOfMemory;
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kCommandResetSignals) sigaddset(&defaults, signal);
  sigset_t emptyMask;
  sigemptyset(&emptyMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &emptyMask);
  // A group of its own, as a shell runs a job: a signal that ends the
  // program can reach the command and all it started, and nothing else.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command reads the keyboard where the program did: the terminal's
  // foreground goes to its group, set in the child before it runs.
  const bool handTerminal = ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  if (handTerminal) posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);

  std::optional<ErrorKind> error;
  {
    const CallerSignals callerSignals;
    pid_t child = 0;
    const int started = posix_spawn(&child, interpreter, &actions, &attributes, start.argv(), start.envp());
    if (started != 0) {
      error = commandStartError(started);
    } else {
      commandHasTerminal = handTerminal ? 1 : 0;
      runningCommand = child;
      waitForCommand(child);
      runningCommand = 0;
      if (handTerminal) giveTerminalTo(::getpgrp());
      commandHasTerminal = 0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

bool endRunningCommand(int signal) {
  const pid_t child = runningCommand;
  if (child <= 0) return false;
  const int told = signal == SIGTERM || signal == SIGHUP ? signal : SIGTERM;
  ::kill(-child, told);
  // A stopped command would never see it.
  ::kill(-child, SIGCONT);
  bool ended = false;
  for (int step = 0; step < kEndPatienceSteps && !ended; ++step) {
    ended = ::waitpid(child, nullptr, WNOHANG) != 0;
    if (!ended) ::nanosleep(&kEndPatienceStep, nullptr);
  }
  if (!ended) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  runningCommand = 0;
  if (commandHasTerminal) giveTerminalTo(::getpgrp());
  commandHasTerminal = 0;
  return true;
}

}  // namespace tunedeck
