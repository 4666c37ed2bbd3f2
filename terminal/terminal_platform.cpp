// The terminal half of the platform selector.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/terminal_platform.h"
#include "terminal/terminal_backend.h"

namespace tunedeck {

std::unique_ptr<ConsoleBackend> openTerminalBackend(std::string_view programName) {
  const std::string name(programName);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name.c_str());
    std::exit(1);
  }
  auto backend = std::make_unique<TerminalBackend>(name);
  setFatalHook([name](std::string_view message) {
    // The terminal and standard error first, so the message is seen.
    restoreTerminalNow();
    std::fprintf(stderr, "%s: %.*s\n", name.c_str(), static_cast<int>(message.size()), message.data());
  });
  return backend;
}

}  // namespace tunedeck
