// When a program opens its window and when it uses its terminal.
#include <gtest/gtest.h>

#include "window/window_platform.h"

namespace tunedeck {
namespace {

// The rows show the order of precedence. An explicit request wins outright: Window holds on a
// terminal, and Terminal holds with both displays named. Under Automatic the terminal comes next,
// so ":0" gives Terminal on one and Window away from it.
TEST(ChooseDisplay, FollowsTheRequestThenTheTerminalThenTheDisplay) {
  constexpr bool kOnTerminal = true;
  constexpr bool kNoTerminal = false;
  const struct {
    DisplayRequest request;
    bool onTerminal;
    const char* x11;
    const char* wayland;
    Display expected;
  } cases[] = {
      {DisplayRequest::Automatic, kOnTerminal, ":0", "", Display::Terminal},
      {DisplayRequest::Automatic, kNoTerminal, ":0", "", Display::Window},
      {DisplayRequest::Automatic, kNoTerminal, "", "wayland-0", Display::Window},
      {DisplayRequest::Automatic, kNoTerminal, "", "", Display::Terminal},
      {DisplayRequest::Window, kOnTerminal, ":0", "", Display::Window},
      {DisplayRequest::Window, kNoTerminal, "", "", Display::Window},
      {DisplayRequest::Terminal, kNoTerminal, ":0", "wayland-0", Display::Terminal},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports each failing row with its
  // inputs.
  for (const auto& c : cases) {
    EXPECT_EQ(chooseDisplay(c.request, c.onTerminal, c.x11, c.wayland), c.expected)
        << static_cast<int>(c.request) << " " << c.onTerminal << " '" << c.x11 << "' '" << c.wayland << "'";
  }
}

// SDL falls back to drivers that show nothing when no display answers.
TEST(VideoDriverShows, RefusesTheInvisibleDriversUnlessAskedFor) {
  // The request is a comma-separated list matched by whole names: "x11,offscreen" admits
  // offscreen, while "dummyx" does not admit dummy although it begins with it. Asking for x11 does
  // not excuse landing on dummy either.
  const struct {
    const char* driver;
    const char* requested;
    bool shows;
  } cases[] = {
      {"x11", "", true},
      {"wayland", "", true},
      {"offscreen", "", false},
      {"dummy", "", false},
      {"offscreen", "offscreen", true},
      {"offscreen", "x11,offscreen", true},
      {"dummy", "x11", false},
      {"dummy", "dummyx", false},
      {"", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(videoDriverShows(c.driver, c.requested), c.shows) << c.driver << " '" << c.requested << "'";
}

// The whole text is compared, so any change of wording must be made here too. With both variables
// given, DISPLAY comes first and a comma joins them.
TEST(NoDisplayReason, NamesWhatTheEnvironmentPointsAt) {
  EXPECT_EQ(noDisplayReason(":99", ""), "no display answers at DISPLAY=:99");
  EXPECT_EQ(noDisplayReason("", "wayland-7"), "no display answers at WAYLAND_DISPLAY=wayland-7");
  EXPECT_EQ(noDisplayReason(":1", "w"), "no display answers at DISPLAY=:1, WAYLAND_DISPLAY=w");
  EXPECT_EQ(noDisplayReason("", ""), "no display (DISPLAY and WAYLAND_DISPLAY are not set)");
}

}  // namespace
}  // namespace tunedeck
