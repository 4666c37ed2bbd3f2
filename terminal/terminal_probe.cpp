// A small program on the terminal backend for the pty tests: it shows
// "READY", then reacts to keys: q returns from main, x calls exit(3), s
// crashes, a aborts, e ends with an error, c runs the command line given as
// its argument. Every key is echoed as "KEY" and its codes in hex (":1B") on row 2.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "terminal/terminal_platform.h"

namespace {

std::string hexCodes(const std::string& key) {
  std::string text = "KEY";
  char digits[4];
  for (const char c : key) {
    std::snprintf(digits, sizeof digits, ":%02X", static_cast<unsigned char>(c));
    text += digits;
  }
  return text + ".";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tunedeck;
  const std::string command = argc > 1 ? argv[1] : "true";
  std::unique_ptr<ConsoleBackend> backend = openTerminalBackend("probe");
  Console console(*backend);
  console.setTextMode();
  console.print("READY");
  console.present();
  // Must not reach the screen while the program owns it.
  std::fputs("NOISE on standard error\n", stderr);
  std::fflush(stderr);
  for (int count = 1;; ++count) {
    console.waitForKey();
    const std::string key = console.pollKey();
    console.locate(2, 1);
    const std::string echo = hexCodes(key) + std::to_string(count);
    console.print(echo + std::string(40 - echo.size(), ' '));
    console.present();
    if (key == "q") return 0;
    if (key == "x") std::exit(3);
    if (key == "s") std::raise(SIGSEGV);
    if (key == "a") std::abort();
    if (key == "e") raiseError(ErrorKind::IllegalFunctionCall);
    if (key == "c") {
      console.runCommand(command);
      console.locate(3, 1);
      console.print("BACK");
      console.present();
    }
  }
}
