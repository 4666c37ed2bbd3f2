// crtmode: puts the terminal back into plain text, default colours, a clear
// screen and the cursor at the top left, and runs "mode 80". It runs on the
// primary screen, where tunedeck hands the terminal over to its commands, so
// it writes the reset itself instead of taking the terminal over.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "apps/crtmode/crtmode_options.h"
#include "base/failure.h"
#include "terminal/command_runner.h"

namespace {

// What setting text mode left on the PC: attributes reset, the screen
// cleared, the cursor home and shown (autowrap on, as a terminal starts).
constexpr std::string_view kPlainText = "\x1b[0m\x1b[?7h\x1b[2J\x1b[H\x1b[?12l\x1b[?25h";

// Escape sequences only go to a terminal, never into a file or pipe.
void showPlainText() {
  if (!::isatty(STDOUT_FILENO)) return;
  std::size_t written = 0;
  while (written < kPlainText.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, kPlainText.data() + written, kPlainText.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tunedeck;
  const auto parsed = parseCrtmodeCommandLine(programArguments(argc, argv));
  if (const int status = answerCommandLine("crtmode", parsed, crtmodeHelpText()); status >= 0) return status;
  setFatalHook([](std::string_view message) {
    std::fprintf(stderr, "crtmode: %.*s\n", static_cast<int>(message.size()), message.data());
  });
  showPlainText();
  if (const std::optional<ErrorKind> error = runCommandLine("mode 80")) raiseError(*error);
  showPlainText();
  return 0;
}
