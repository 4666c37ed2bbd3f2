// The terminal half of the platform selector.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/terminal_platform.h"
#include "base/environment.h"
#include "terminal/terminal_backend.h"
#include "terminal/terminal_kind.h"

namespace tunedeck {

std::unique_ptr<ConsoleBackend> openTerminalBackend(std::string_view programName, KeysAtNotice keysAtNotice) {
  const std::string name(programName);
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name.c_str());
    std::exit(1);
  }
  const std::string_view termName = environment("TERM");
  // A dumb terminal gets no query either: nothing may reach it but the line.
  const bool dumb = termName.empty() || termName == "dumb";
  std::unique_ptr<TerminalBackend> backend;
  if (!dumb) backend = std::make_unique<TerminalBackend>(name, cursorAddressingOf(termName), keysAtNotice);
  if (!backend || backend->refused()) {
    backend.reset();
    std::fprintf(stderr, "%s\n", vtTerminalNeeded(name, termName).c_str());
    std::exit(1);
  }
  setFatalHook([name](std::string_view message) {
    // The terminal and standard error first, so the message is seen.
    restoreTerminalNow();
    std::fprintf(stderr, "%s: %.*s\n", name.c_str(), static_cast<int>(message.size()), message.data());
  });
  return backend;
}

bool terminalInForeground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

}  // namespace tunedeck
