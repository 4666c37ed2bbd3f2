#pragma once
// Opens the terminal as the programs' display and keyboard.

#include <memory>
#include <string_view>

#include "screen/console_backend.h"

namespace tunedeck {

// The terminal backend on standard input and output: raw mode, alternate
// screen, restored on every way out. When there is no terminal it prints one
// line naming the program and exits with status 1. Installs the fatal hook
// that restores the terminal and prints "<program>: <message>".
std::unique_ptr<ConsoleBackend> openTerminalBackend(std::string_view programName);

}  // namespace tunedeck
