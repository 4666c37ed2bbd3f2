#pragma once
// Runs a command line through /bin/sh and waits for it, as system(3) does,
// with the program's own helper commands first on the PATH so the fixed
// command lines ("crtmode.exe", "mode 80", ...) find them.

#include <optional>
#include <string>

#include "base/failure.h"
#include "base/program_paths.h"
#include "base/command_start.h"

namespace tunedeck {

// The caller ignores SIGINT and SIGQUIT while the command runs; the command
// starts with default signal handling and an empty signal mask. Returns the
// error when the shell itself cannot be started: "Out of memory" when there
// is no memory or no process slot for it, "Illegal function call" otherwise.
// A command that fails or is not found is the shell's to report.
std::optional<ErrorKind> runCommandLine(const std::string& line, const char* interpreter = "/bin/sh");

// The command runs in a process group of its own, with the terminal's
// foreground while it runs; Ctrl-Z in it stops the program's whole job with it.

// Who a stop reaches.
enum class StopReach {
  ThisProcess,
  // The program's whole job: the parent that started it (a make, a script)
  // and its siblings, as the terminal's own Ctrl-Z would stop them, so that
  // the shell sees the job stopped and gives the prompt back.
  ProcessGroup,
};

// For a signal handler of a program that is ending: when a command runs, the
// signal goes to its process group (SIGTERM and SIGHUP as they are, any other
// as SIGTERM), the command is waited for, killed after 3 s, and the terminal's
// foreground taken back. Returns whether a command was running.
// Async-signal-safe.
bool endRunningCommand(int signal);

}  // namespace tunedeck
