#pragma once
// Opens a window of its own as the programs' display and keyboard, and
// decides when a program uses it instead of its terminal.

#include <memory>
#include <string_view>

#include "console/console_backend.h"
#include "window/window_layout.h"

namespace tunedeck {

// What the command line asked for.
enum class DisplayRequest {
  Automatic,  // the terminal when there is one, else a window when there is a display
  Window,     // --window
  Terminal,   // --terminal
};

enum class Display { Terminal, Window };

// The terminal when asked for or when standard input and output are one;
// a window when asked for, or when there is no terminal but a display
// (DISPLAY or WAYLAND_DISPLAY set), as for a program started from a desktop
// menu. Without either it is the terminal, which says it is missing.
Display chooseDisplay(DisplayRequest request, bool onTerminal, std::string_view x11Display,
                      std::string_view waylandDisplay);

// chooseDisplay() for this process: its standard input and output and its environment.
Display chooseDisplayHere(DisplayRequest request);

// Whether SDL's video driver shows anything to anybody: its "offscreen" and
// "dummy" drivers, which SDL falls back to when no display answers, only
// where SDL_VIDEODRIVER (a comma list, as SDL reads it) asks for them.
bool videoDriverShows(std::string_view driver, std::string_view requested);

// Why no window could be opened on the display the environment names.
std::string noDisplayReason(std::string_view x11Display, std::string_view waylandDisplay);

// The window, titled after the program. When no window can be opened (no
// display, no font) it prints one line naming the program and the reason,
// "<program>: cannot open a window: <why>", and exits with status 1.
// Installs the fatal hook that prints "<program>: <message>" on standard
// error, and shows it in a message box when standard error is no terminal
// (started from a desktop menu).
std::unique_ptr<ConsoleBackend> openWindowBackend(std::string_view programName, WindowScale scale);

// The same, for a window the program chose by itself: nothing, and nothing
// printed, when there is no display to open it on, so the program can go on
// in its terminal. A font that cannot be used still ends the program.
std::unique_ptr<ConsoleBackend> openWindowBackendIfShown(std::string_view programName, WindowScale scale);

}  // namespace tunedeck
