#pragma once
// What a command line started through /bin/sh is given, for the two places
// that start one (the terminal's command runner and the window's command
// terminal): its environment, with the program's helper commands first on the
// PATH; its argument vector; the signals whose dispositions it gets back; and
// the error the user sees when the shell itself cannot start.

#include <array>
#include <csignal>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace tunedeck {

// Reset to their defaults in the command: a caught signal is reset by exec
// anyway, but an ignored one would stay ignored.
inline constexpr std::array kCommandResetSignals{SIGINT,  SIGQUIT, SIGTERM, SIGHUP,   SIGPIPE, SIGTSTP, SIGTTIN,
                                                 SIGTTOU, SIGCHLD, SIGCONT, SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2};

// "sh -c LINE" with its environment, as execve and posix_spawn take them.
class CommandStart {
 public:
  // The program's environment without PATH and the variables named in
  // `dropped`, then PATH led by the helper commands' folder, then `added`.
  CommandStart(const std::string& line, std::initializer_list<std::string_view> dropped = {},
               std::initializer_list<std::string_view> added = {});
  CommandStart(const CommandStart&) = delete;
  CommandStart& operator=(const CommandStart&) = delete;

  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::string name_ = "sh";
  std::string option_ = "-c";
  std::string command_;
  std::array<char*, 4> argv_{};
  std::vector<std::string> environment_;
  std::vector<char*> envp_;
};

// The error for a shell that could not be started (the error of posix_spawn
// or fork): "Out of memory" when there is no memory or no free process slot,
// "Illegal function call" otherwise.
ErrorKind commandStartError(int error);

}  // namespace tunedeck
