#pragma once
// Opens the terminal as the programs' display and keyboard.

#include <memory>
#include <string_view>

#include "console/console_backend.h"
#include "terminal/terminal_backend.h"

namespace tunedeck {

// The terminal backend on standard input and output: raw mode, alternate
// screen, restored on every way out. When there is no terminal, or one that
// cannot show the program (TERM dumb, unset or empty; or no answer to the
// start-up queries and no cursor addressing known for TERM), it prints one
// line naming the program, leaves the terminal as it was and exits with
// status 1. Installs the fatal hook
// that restores the terminal and prints "<program>: <message>".
// keysAtNotice: what a key typed at the small-terminal notice does.
std::unique_ptr<ConsoleBackend> openTerminalBackend(std::string_view programName,
                                                    KeysAtNotice keysAtNotice = KeysAtNotice::Dropped);

// Whether the program's process group has the foreground of the terminal on
// standard input; true where that is no terminal the program is controlled
// by. A job started with a shell's `&` has not.
bool terminalInForeground();

}  // namespace tunedeck
