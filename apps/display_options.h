#pragma once
// The options of the programs that show a screen: --no-blink (or
// TUNEDECK_BLINK=off, which the option overrides) for a steady screen, and
// --scale for how the window fills a size that is no whole multiple of the
// grid. One row each for the option tables.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/command_line.h"
#include "console/console.h"
#include "terminal/terminal_platform.h"
#include "window/window_layout.h"
#include "window/window_platform.h"

namespace tunedeck {

// Options needs a member `std::optional<Blinking> blinking`.
template <typename Options>
constexpr OptionRow<Options> kNoBlinkRow{{0, "no-blink", "", "show blinking text steadily (also TUNEDECK_BLINK=off)"},
                                         [](Options& o, std::string_view) {
                                           o.blinking = Blinking::Off;
                                           return std::string();
                                         }};

// Options needs a member `WindowScale scale`.
template <typename Options>
constexpr OptionRow<Options> kScaleRow{{0, "scale", "HOW", "smooth (default) or whole: how the window fills its size"},
                                       [](Options& o, std::string_view value) {
                                         if (value == "whole")
                                           o.scale = WindowScale::Whole;
                                         else if (value == "smooth")
                                           o.scale = WindowScale::Smooth;
                                         else
                                           return "unknown scale '" + std::string(value) + "': use smooth or whole";
                                         return std::string();
                                       }};

struct BlinkingChoice {
  Blinking blinking = Blinking::On;
  std::string error;  // a value of TUNEDECK_BLINK that means nothing, for one line
};

// The option's choice, else TUNEDECK_BLINK's ("off" or "on"; unset or empty
// is on).
inline BlinkingChoice chooseBlinking(std::optional<Blinking> option, const char* environment) {
  if (option) return {*option, {}};
  const std::string_view value = environment ? environment : "";
  if (value == "off") return {Blinking::Off, {}};
  if (value.empty() || value == "on") return {Blinking::On, {}};
  return {Blinking::On, "TUNEDECK_BLINK must be \"on\" or \"off\", not \"" + std::string(value) + "\""};
}

// The program's choice for this run; nothing after one line on standard
// error when TUNEDECK_BLINK means nothing (a usage error).
inline std::optional<Blinking> chosenBlinking(std::string_view program, std::optional<Blinking> option) {
  const BlinkingChoice choice = chooseBlinking(option, std::getenv("TUNEDECK_BLINK"));
  if (choice.error.empty()) return choice.blinking;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), choice.error.c_str());
  return std::nullopt;
}

// The display the request and this process's surroundings choose. A window
// the program chose by itself gives way to the terminal where no display
// answers; one asked for with --window ends the program with its reason.
inline std::unique_ptr<ConsoleBackend> openChosenDisplay(std::string_view program, DisplayRequest request,
                                                         WindowScale scale) {
  if (chooseDisplayHere(request) == Display::Window) {
    if (request == DisplayRequest::Window) return openWindowBackend(program, scale);
    if (std::unique_ptr<ConsoleBackend> window = openWindowBackendIfShown(program, scale)) return window;
  }
  return openTerminalBackend(program);
}

}  // namespace tunedeck
