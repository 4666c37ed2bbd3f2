// When a program opens its window and when it uses its terminal.
#include <gtest/gtest.h>

#include "window/window_platform.h"

namespace tunedeck {
namespace {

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
  for (const auto& c : cases) {
    EXPECT_EQ(chooseDisplay(c.request, c.onTerminal, c.x11, c.wayland), c.expected)
        << static_cast<int>(c.request) << " " << c.onTerminal << " '" << c.x11 << "' '" << c.wayland << "'";
  }
}

}  // namespace
}  // namespace tunedeck
