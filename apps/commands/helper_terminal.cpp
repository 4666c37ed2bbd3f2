#include "apps/commands/helper_terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "apps/commands/helper_keys.h"

namespace tunedeck::helpers {
namespace {

// The settings to put back; also read by the signal handler.
termios savedSettings{};
volatile std::sig_atomic_t settingsSaved = 0;

// Escape sequences arrive in one burst; a lone Esc is followed by nothing.
constexpr int kEscapeWaitMs = 50;

constexpr std::string_view kHideCursor = "\x1B[?25l";
// The pages go on the alternate screen, so they leave no trace in the
// terminal's scrollback and the screen beneath comes back as it was.
constexpr std::string_view kEnterAlternateScreen = "\x1B[?1049h";
constexpr std::string_view kShowCursorAndLeave = "\x1B[?25h\x1B[?1049l";
constexpr std::string_view kClearScreen = "\x1B[0m\x1B[H\x1B[2J";

void writeOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Only async-signal-safe calls: put the terminal back, then end as the signal would.
void restoreAndEnd(int signal) {
  if (settingsSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  const ssize_t ignored = write(STDOUT_FILENO, kShowCursorAndLeave.data(), kShowCursorAndLeave.size());
  static_cast<void>(ignored);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool readByte(char& byte) { return read(STDIN_FILENO, &byte, 1) == 1; }

bool moreInputWithin(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, milliseconds) > 0;
}

}  // namespace

HelperTerminal::HelperTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  settingsSaved = 1;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, restoreAndEnd);
  termios keys = savedSettings;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &keys) != 0) return;
  interactive_ = true;
  writeOut(kEnterAlternateScreen);
  writeOut(kHideCursor);
}

HelperTerminal::~HelperTerminal() {
  if (!interactive_) return;
  writeOut(kClearScreen);
  writeOut(kShowCursorAndLeave);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
}

void HelperTerminal::show(std::string_view text) {
  std::string out;
  if (interactive_) out += kClearScreen;
  // In non-canonical mode output still maps "\n" to "\r\n"; spell it out anyway
  // so a terminal with that mapping off shows the page the same way.
  for (const char c : text) {
    if (c == '\n' && interactive_) out += '\r';
    out += c;
  }
  writeOut(out);
}

std::string HelperTerminal::readKey() {
  char byte = 0;
  if (!readByte(byte)) return {};
  std::string key(1, byte);
  if (byte != '\x1B') return key;
  while (!escapeSequenceComplete(key) && key.size() < 16 && moreInputWithin(kEscapeWaitMs)) {
    if (!readByte(byte)) break;
    key += byte;
  }
  return key;
}

}  // namespace tunedeck::helpers
